/*
 * Reads and writes the drum keys in a patch file's patch section: the further parts of the main
 * kit, and whole kits by program with parts of their own. Reading resolves each path with the
 * patch file's own path and its relative-paths key. Writing checks counts and programs first, then
 * edits inside updateProfileFile, emptying leftover keys so that an old, longer list does not show
 * through.
 */
#include "storage/drum_parts_file.h"

#include <map>

#include "platform/profile_file.h"
#include "storage/patch_file.h"

std::string drumPartKey(int part) { return "DrumPart" + std::to_string(part); }
std::string drumKitKey(int program) { return "DrumKit" + std::to_string(program); }
std::string drumKitPartKey(int program, int part) {
  return drumKitKey(program) + "Part" + std::to_string(part);
}

namespace {
std::vector<std::string> drumPartsOf(const ProfileFile& file, const std::string& patchPath) {
  std::vector<std::string> parts;
  bool relative = file.getInt(kPatchSection, kRelativePathsKey, 0) == 1;
  for (int n = 2; n <= kLastDrumPartKey; ++n) {
    std::string path = file.getString(kPatchSection, drumPartKey(n), "");
    // The first empty key ends the list, so with DrumPart2 and DrumPart4 set, just DrumPart2 is
    // read.
    if (path.empty()) break;
    parts.push_back(resolvePatchPath(path, patchPath, relative));
  }
  return parts;
}

std::vector<DrumKitFiles> drumKitsOf(const ProfileFile& file, const std::string& patchPath) {
  std::vector<DrumKitFiles> kits;
  bool relative = file.getInt(kPatchSection, kRelativePathsKey, 0) == 1;
  for (int p = 1; p <= kLastDrumKit; ++p) {
    std::string inst = file.getString(kPatchSection, drumKitKey(p), "");
    // Kits may be sparse, so a missing program is passed over. Its part keys are then not looked
    // at, even if present.
    if (inst.empty()) continue;
    DrumKitFiles kit{p, resolvePatchPath(inst, patchPath, relative), {}};
    for (int n = 2; n <= kLastDrumPartKey; ++n) {
      std::string path = file.getString(kPatchSection, drumKitPartKey(p, n), "");
      if (path.empty()) break;
      kit.parts.push_back(resolvePatchPath(path, patchPath, relative));
    }
    kits.push_back(std::move(kit));
  }
  return kits;
}
}  // namespace

std::vector<std::string> readDrumParts(const std::string& patchPath) {
  ProfileFile file;
  // A file that does not load gives the same empty list as one without parts, so callers cannot
  // tell the two apart.
  if (file.load(patchPath) != ProfileFile::Status::Loaded) return {};
  return drumPartsOf(file, patchPath);
}

DrumFiles readDrumFiles(const std::string& patchPath) {
  ProfileFile file;
  if (file.load(patchPath) != ProfileFile::Status::Loaded) return {};
  return DrumFiles{drumPartsOf(file, patchPath), drumKitsOf(file, patchPath)};
}

namespace {
bool partsFit(const std::vector<std::string>& parts) {
  // Part keys start at 2, so there is one fewer of them than the last number.
  return parts.size() <= kLastDrumPartKey - 1;
}

void editDrumParts(ProfileFile& file, const std::vector<std::string>& parts) {
  for (int n = 2; n <= kLastDrumPartKey; ++n) {
    std::size_t i = static_cast<std::size_t>(n - 2);
    // parts[0] belongs to key 2. Writing two parts over an earlier four fills DrumPart2 and
    // DrumPart3 and empties DrumPart4 and DrumPart5; keys the file lacks are not added just to be
    // empty.
    if (i < parts.size()) {
      file.writeString(kPatchSection, drumPartKey(n), parts[i]);
    } else if (file.find(kPatchSection, drumPartKey(n))) {
      file.writeString(kPatchSection, drumPartKey(n), "");
    }
  }
}
}  // namespace

// Under the lock of the patch file's folder, as the table itself is written.
bool writeDrumParts(const std::string& patchPath, const std::vector<std::string>& parts) {
  // Refused before the file is touched, as editDrumParts would silently drop the surplus parts.
  if (!partsFit(parts)) return false;
  return updateProfileFile(patchPath,
                           [&](ProfileFile& file, bool) { editDrumParts(file, parts); });
}

std::vector<DrumKitFiles> readDrumKits(const std::string& patchPath) {
  ProfileFile file;
  if (file.load(patchPath) != ProfileFile::Status::Loaded) return {};
  return drumKitsOf(file, patchPath);
}

namespace {
// Sets a key, or empties it where the file has it and there is nothing to write.
void writeOrEmpty(ProfileFile& file, const std::string& key, const std::string* value) {
  if (value) {
    file.writeString(kPatchSection, key, *value);
  } else if (file.find(kPatchSection, key)) {
    file.writeString(kPatchSection, key, "");
  }
}
}  // namespace

namespace {
// The kits by program; false for a kit writeDrumKits refuses.
bool kitsByProgram(const std::vector<DrumKitFiles>& kits,
                   std::map<int, const DrumKitFiles*>& byProgram) {
  for (const DrumKitFiles& kit : kits) {
    // emplace fails on a program already in the map, so two kits for one program are refused. The
    // map points into kits, which must therefore outlive it.
    if (kit.program < 1 || kit.program > kLastDrumKit || kit.inst.empty() ||
        kit.parts.size() > kLastDrumPartKey - 1 || !byProgram.emplace(kit.program, &kit).second) {
      return false;
    }
  }
  return true;
}

void editDrumKits(ProfileFile& file, const std::map<int, const DrumKitFiles*>& byProgram) {
  // Goes through every possible program, not just those given, so a kit left out of the list has
  // its old keys emptied.
  for (int p = 1; p <= kLastDrumKit; ++p) {
    auto it = byProgram.find(p);
    const DrumKitFiles* kit = it == byProgram.end() ? nullptr : it->second;
    writeOrEmpty(file, drumKitKey(p), kit ? &kit->inst : nullptr);
    for (int n = 2; n <= kLastDrumPartKey; ++n) {
      std::size_t i = static_cast<std::size_t>(n - 2);
      // Without a kit, or past its last part, the null pointer asks for the key to be emptied.
      writeOrEmpty(file, drumKitPartKey(p, n), kit && i < kit->parts.size() ? &kit->parts[i] : nullptr);
    }
  }
}
}  // namespace

bool writeDrumKits(const std::string& patchPath, const std::vector<DrumKitFiles>& kits) {
  std::map<int, const DrumKitFiles*> byProgram;
  if (!kitsByProgram(kits, byProgram)) return false;
  return updateProfileFile(patchPath,
                           [&](ProfileFile& file, bool) { editDrumKits(file, byProgram); });
}

bool writeSetPatchFile(const std::string& patchPath, const ConvSettings& table, double tickRate,
                       const DrumFiles* drums, bool relative) {
  std::map<int, const DrumKitFiles*> byProgram;
  // With no drums given, the checks are skipped and this function makes no edits of its own to the
  // drum keys; a pointer to empty lists clears them instead.
  if (drums && (!partsFit(drums->parts) || !kitsByProgram(drums->kits, byProgram))) return false;
  // Table, drum keys and path marking go through one update, so they are edited together in the
  // same loaded file.
  return updateProfileFile(patchPath, [&](ProfileFile& file, bool existed) {
    mergePatchTable(file, existed, table, tickRate);
    if (drums) {
      editDrumParts(file, drums->parts);
      editDrumKits(file, byProgram);
    }
    // The paths are written as given; this sets how they are to be read, so relative must match
    // the form the caller put them in.
    markPatchPathsRelative(file, relative);
  });
}
