// The XI instrument file: the one check shared by the drum probe and the writer's copy.
#include "xm/xi_file.h"

#include <cstring>

#include "core/conv_error.h"

int16_t openXi(const char* name, ByteReader& reader, XiHeader& header) {
  std::memset(header.bytes, 0, sizeof header.bytes);
  if (!reader.open(name)) return kCantOpenXi;  // only a regular file opens
  // A short file leaves the fields it lacks zero (read() zero-fills), so a 21-byte file is an
  // instrument without samples.
  reader.read(header.bytes, sizeof header.bytes);
  bool isXi = std::memcmp(header.bytes + XiHeader::kId, kXiIdText, sizeof kXiIdText - 1) == 0;
  // More than 16 samples would run past every per-sample table of the converter and the writer.
  if (!isXi || header.sampleCount() > kMaxXiSamples) {
    reader.close();
    return kNotAnXiFile;
  }
  return 0;
}

int16_t readXiHeader(const char* name, XiHeader& header) {
  ByteReader reader;
  int16_t code = openXi(name, reader, header);
  reader.close();
  return code;
}
