// Until the XI reader is in the library, a weak stand-in lets the drum probe's tests link; the
// library's definition takes its place as soon as it exists.
#include <cstring>

#include "xm/xi_file.h"

__attribute__((weak)) int16_t readXiHeader(const char* name, XiHeader& header) {
  std::memset(header.bytes, 0, sizeof header.bytes);
  ByteReader reader;
  if (!reader.open(name)) return 2;
  reader.read(header.bytes, sizeof header.bytes);
  reader.close();
  if (std::memcmp(header.bytes, kXiIdText, sizeof kXiIdText - 1) != 0) return 3;
  return header.sampleCount() > kMaxXiSamples ? 3 : 0;
}
