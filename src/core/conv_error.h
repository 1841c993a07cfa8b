// Failure codes of the converter and the XM writer, and their messages.
#pragma once

#include <cstdint>

#include "core/conv_settings.h"

// The failure codes. Codes 2 and 3 name convErrorFile().
enum ConvFailure : int16_t {
  kCantCreateFile = 1,
  kCantOpenXi = 2,
  kNotAnXiFile = 3,
  kTooManyPatterns = 4,
  kOutOfMemory = 5,
};

// The message of kTooManyPatterns.
constexpr const char* kTooManyPatternsText =
    "Over 256 patterns are required for this file, use a higher quantization value.";

// The code of the last failure (set only on failure), and the XI file of codes 2 and 3. Each
// thread has its own, so that conversions on several threads keep their failures apart: these
// read and set the current thread's record (a thread-local variable reached only from its own
// file, since GCC 12 with the sanitizers gets the address of one declared extern wrong).
int16_t convError();
const char* convErrorFile();
void setConvError(int16_t code);

// Sets a failure that names an XI file (codes 2 and 3).
void setConvErrorFile(int16_t code, const char* file);
// Sets code 1 with why the file may not be created (a refused link, say), shown after the
// message; an empty reason shows the message alone.
void setCreateError(const char* reason);

// The message of the current convError(); valid until the next call on the same thread.
const char* convErrorText();
