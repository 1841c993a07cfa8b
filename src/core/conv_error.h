// Failure codes of the converter and the XM writer, and their messages.
#pragma once

#include <cstdint>

#include "core/conv_settings.h"

// 1 can't create the file, 2 can't open an XI file, 3 not an XI file, 4 too many patterns,
// 5 out of memory. Set only on failure; codes 2 and 3 name convErrorFile. Each thread has its
// own, so that conversions on several threads keep their failures apart: the names stand for
// the current thread's record (a thread-local variable reached only from its own file, since
// GCC 12 with the sanitizers gets the address of one declared extern wrong).
struct ConvErrorRecord {
  int16_t code;
  char file[kPathChars];
};
ConvErrorRecord& convErrorRecord();
#define convError (convErrorRecord().code)
#define convErrorFile (convErrorRecord().file)

// Sets a failure that names an XI file (codes 2 and 3).
void setConvErrorFile(int16_t code, const char* file);

// The message of the current convError; valid until the next call on the same thread.
const char* convErrorText();
