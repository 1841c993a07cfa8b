/*
 * Keeps the current thread's last failure, a code with its file name or reason, and words it on
 * demand. The setters store the detail first and then the code; convErrorText picks the wording by
 * that code and formats it into one buffer that each call overwrites.
 */
#include "core/conv_error.h"

#include <cstdio>

namespace {
struct ConvErrorRecord {
  int16_t code;
  char file[kPathChars];
};

ConvErrorRecord& record() {
  static thread_local ConvErrorRecord current{};
  return current;
}

// Fits the longest message uncut: the 24 characters of "Can't create the file - " and a reason of
// up to 2 * kPathChars - 1.
thread_local char message[64 + 2 * kPathChars];
thread_local char createReason[2 * kPathChars] = {};
}  // namespace

int16_t convError() { return record().code; }
const char* convErrorFile() { return record().file; }
void setConvError(int16_t code) { record().code = code; }

void setConvErrorFile(int16_t code, const char* file) {
  setField(record().file, file ? file : "");
  setConvError(code);
}

void setCreateError(const char* reason) {
  std::snprintf(createReason, sizeof createReason, "%s", reason ? reason : "");
  setConvError(kCantCreateFile);
}

const char* convErrorText() {
  const char* fixed = "?";
  switch (convError()) {
    case kCantCreateFile:
      fixed = "Can't create the file";
      // An empty reason falls to the plain copy below, so no dash is left dangling.
      if (createReason[0] == 0) break;
      std::snprintf(message, sizeof message, "%s - %s", fixed, createReason);
      return message;
    case kCantOpenXi:
      std::snprintf(message, sizeof message, "Can't open the instrument file - %s", convErrorFile());
      return message;
    case kNotAnXiFile:
      std::snprintf(message, sizeof message, "The file - %s - is not an XI instrument file",
                    convErrorFile());
      return message;
    case kTooManyPatterns: fixed = kTooManyPatternsText; break;
    case kOutOfMemory: fixed = "Can't allocate the required memory"; break;
    default: break;
  }
  std::snprintf(message, sizeof message, "%s", fixed);
  return message;
}
