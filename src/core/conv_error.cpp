#include "core/conv_error.h"

#include <cstdio>

int16_t convError = 0;
char convErrorFile[kPathChars] = {};

namespace {
char message[64 + 2 * kPathChars];
char createReason[2 * kPathChars] = {};
}  // namespace

void setConvErrorFile(int16_t code, const char* file) {
  setField(convErrorFile, file ? file : "");
  convError = code;
}

void setCreateError(const char* reason) {
  std::snprintf(createReason, sizeof createReason, "%s", reason ? reason : "");
  convError = 1;
}

const char* convErrorText() {
  const char* fixed = "?";
  switch (convError) {
    case 1:
      fixed = "Can't create the file";
      if (createReason[0] == 0) break;
      std::snprintf(message, sizeof message, "%s - %s", fixed, createReason);
      return message;
    case 2:
      std::snprintf(message, sizeof message, "Can't open the instrument file - %s", convErrorFile);
      return message;
    case 3:
      std::snprintf(message, sizeof message, "The file - %s - is not an XI instrument file",
                    convErrorFile);
      return message;
    case 4:
      fixed = "Over 256 patterns are required for this file, use a higher quantization value.";
      break;
    case 5: fixed = "Can't allocate the required memory"; break;
    default: break;
  }
  std::snprintf(message, sizeof message, "%s", fixed);
  return message;
}
