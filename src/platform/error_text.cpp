#include "platform/error_text.h"

#include <cstring>

namespace {
// The GNU strerror_r returns the text, which need not be in the buffer; the POSIX one returns 0
// and fills the buffer.
[[maybe_unused]] const char* textOf(const char* result, const char*) { return result; }
[[maybe_unused]] const char* textOf(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
}  // namespace

std::string errorText(int error) {
  char buffer[256] = {};
  return textOf(strerror_r(error, buffer, sizeof buffer), buffer);
}
