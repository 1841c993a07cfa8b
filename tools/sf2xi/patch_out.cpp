/*
 * Builds the whole [Patches] section in memory, a Name and Inst line per program and then the drum
 * keys, before any file is opened.
 */
#include "patch_out.h"

#include "platform/safe_file.h"

bool writePatchSet(const std::string& path, const ConvSettings& s) {
  std::string text = "[Patches]\n";
  for (int i = 0; i < kPrograms; i++) {
    text += "Name" + std::to_string(i) + "=" + std::string(fieldText(s.name[i])) + "\n";
    text += "Inst" + std::to_string(i) + "=" + std::string(fieldText(s.inst[i])) + "\n";
  }
  text += "DrumChan=" + std::to_string(s.drumChan) + "\n";
  text += "DrumInst=" + std::string(fieldText(s.drumInst)) + "\n";
  SafeFile file;
  // Stops at the first failure, so commit runs only after a full write.
  return file.open(path) && file.write(text.data(), text.size()) && file.commit();
}
