// Failure codes of the converter and the XM writer, and their messages.
#pragma once

#include <cstdint>

#include "core/conv_settings.h"

// 1 can't create the file, 2 can't open an XI file, 3 not an XI file, 4 too many patterns,
// 5 out of memory. Set only on failure; codes 2 and 3 name convErrorFile.
extern int16_t convError;
extern char convErrorFile[kPathChars];

// Sets a failure that names an XI file (codes 2 and 3).
void setConvErrorFile(int16_t code, const char* file);
// Sets code 1 with why the file may not be created (a refused link, say), shown after the
// message; an empty reason shows the message alone.
void setCreateError(const char* reason);

// The message of the current convError; valid until the next call.
const char* convErrorText();
