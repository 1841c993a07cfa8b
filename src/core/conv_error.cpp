/*
 * Keeps each thread's last failure as a code plus the text it needs, and builds the message only
 * when convErrorText is called, from whichever code is current then.
 */
#include "core/conv_error.h"

#include <cstdio>

ConvErrorRecord& convErrorRecord() {
  static thread_local ConvErrorRecord record{};
  return record;
}

namespace {
// Has room for the fixed words plus a full-length path or reason, so no message is cut.
thread_local char message[64 + 2 * kPathChars];
thread_local char createReason[2 * kPathChars] = {};
}  // namespace

void setConvErrorFile(int16_t code, const char* file) {
  setField(convErrorFile, file ? file : "");
  convError = code;
}

void setCreateError(const char* reason) {
  std::snprintf(createReason, sizeof createReason, "%s", reason ? reason : "");
  convError = kCantCreateFile;
}

const char* convErrorText() {
  // Stays "?" for code 0 and for codes the switch doesn't know.
  const char* fixed = "?";
  switch (convError) {
    case kCantCreateFile:
      fixed = "Can't create the file";
      // Without a reason, the break leads to the plain text below, with no trailing dash.
      if (createReason[0] == 0) break;
      std::snprintf(message, sizeof message, "%s - %s", fixed, createReason);
      return message;
    case kCantOpenXi:
      std::snprintf(message, sizeof message, "Can't open the instrument file - %s", convErrorFile);
      return message;
    case kNotAnXiFile:
      std::snprintf(message, sizeof message, "The file - %s - is not an XI instrument file",
                    convErrorFile);
      return message;
    case kTooManyPatterns: fixed = kTooManyPatternsText; break;
    case kOutOfMemory: fixed = "Can't allocate the required memory"; break;
    default: break;
  }
  std::snprintf(message, sizeof message, "%s", fixed);
  return message;
}
