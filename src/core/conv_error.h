// Failure codes of the converter and the XM writer, and their messages.
#pragma once

#include <cstdint>

#include "core/conv_settings.h"

// 1 can't create the file, 2 can't open an XI file, 3 not an XI file, 4 too many patterns,
// 5 out of memory. Set only on failure; codes 2 and 3 name convErrorFile. Each thread has its
// own, so that conversions on several threads keep their failures apart.
extern thread_local int16_t convError;
extern thread_local char convErrorFile[kPathChars];

// Sets a failure that names an XI file (codes 2 and 3).
void setConvErrorFile(int16_t code, const char* file);

// The message of the current convError; valid until the next call on the same thread.
const char* convErrorText();
