// The rows of one pattern: the event grid's patterns and the module's are the same size, so
// the reader, the converter and the XM records all count in these.
#pragma once

constexpr int kRowsPerPattern = 64;
