/*
 * Encodes an instrument to XI bytes in memory, then writes them through SafeFile.
 */
#include "xi_writer.h"

#include "platform/safe_file.h"

std::vector<uint8_t> encodeXi(const XiInstrument& inst) {
  return xiFileBytes(inst, kXiTrackerName);
}

bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why) {
  std::vector<uint8_t> bytes = encodeXi(inst);
  SafeFile file;
  // The first failing step skips the rest, so commit follows only a complete write.
  if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
  if (why) *why = file.refusal();
  return false;
}
