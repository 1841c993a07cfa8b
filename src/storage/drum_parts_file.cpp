#include "storage/drum_parts_file.h"

#include "platform/profile_file.h"
#include "storage/patch_file.h"

std::string drumPartKey(int part) { return "DrumPart" + std::to_string(part); }

std::vector<std::string> readDrumParts(const std::string& patchPath) {
  ProfileFile file;
  std::vector<std::string> parts;
  if (file.load(patchPath) != ProfileFile::Status::Loaded) return parts;
  bool relative = file.getInt(kPatchSection, kRelativePathsKey, 0) == 1;
  for (int n = 2; n <= kLastDrumPartKey; ++n) {
    std::string path = file.getString(kPatchSection, drumPartKey(n), "");
    if (path.empty()) break;
    parts.push_back(resolvePatchPath(path, patchPath, relative));
  }
  return parts;
}

// Under the lock of the patch file's folder, as the table itself is written.
bool writeDrumParts(const std::string& patchPath, const std::vector<std::string>& parts) {
  if (parts.size() > kLastDrumPartKey - 1) return false;
  return updateProfileFile(patchPath, [&](ProfileFile& file, bool) {
    for (int n = 2; n <= kLastDrumPartKey; ++n) {
      std::size_t i = static_cast<std::size_t>(n - 2);
      if (i < parts.size()) {
        file.writeString(kPatchSection, drumPartKey(n), parts[i]);
      } else if (file.find(kPatchSection, drumPartKey(n))) {
        file.writeString(kPatchSection, drumPartKey(n), "");
      }
    }
  });
}
