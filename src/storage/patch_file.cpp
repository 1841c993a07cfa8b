/*
 * Moves the patch table between a ConvSettings record and a patch file, and does the work behind
 * Load and Save. Reads load the file into a ProfileFile and copy from it; writes hand
 * updateProfileFile an edit that only sets keys in the loaded content, so several edits can share
 * one write. XI paths are resolved against the file named in patchConfigFile, which therefore has
 * to be set first. A save checks its target before writing and changes patchConfigFile only after
 * the write succeeded.
 */
#include "storage/patch_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "platform/path.h"
#include "platform/error_text.h"
#include "platform/profile_file.h"
#include "platform/safe_file.h"
#include "platform/same_file.h"
#include "storage/drum_parts_file.h"
#include "storage/own_patch_keys.h"
#include "storage/patch_target.h"

namespace {
constexpr int kDefaultDrumChan = 10;

std::string nameKey(int program) { return "Name" + std::to_string(program); }
std::string instKey(int program) { return "Inst" + std::to_string(program); }

// The drum channel of a patch file; a value no drum channel list can show gives the default.
int16_t drumChanFrom(const ProfileFile& file) {
  // The range is tested before the narrowing to 16 bits, where 65537 would wrap to 1. So 17 and -1
  // give 10, while 0 and 16 pass.
  int chan = file.getInt(kPatchSection, "DrumChan", kDefaultDrumChan);
  return static_cast<int16_t>(chan < 0 || chan > 16 ? kDefaultDrumChan : chan);
}

// The table from a patch file read into memory.
void fillTable(const ProfileFile& file, ConvSettings& s) {
  for (int i = 0; i < kPrograms; ++i) {
    setField(s.name[i], file.getString(kPatchSection, nameKey(i), ""));
    setField(s.inst[i], file.getString(kPatchSection, instKey(i), ""));
  }
  s.drumChan = drumChanFrom(file);
  setField(s.drumInst, file.getString(kPatchSection, "DrumInst", ""));
}

// Every key of the table, in the order Name0, Inst0, ..., Name127, Inst127, DrumChan, DrumInst.
void writeTable(const ConvSettings& s, ProfileFile& file) {
  for (int i = 0; i < kPrograms; ++i) {
    file.writeString(kPatchSection, nameKey(i), fieldText(s.name[i]));
    file.writeString(kPatchSection, instKey(i), fieldText(s.inst[i]));
  }
  file.writeString(kPatchSection, "DrumChan", std::to_string(s.drumChan));
  file.writeString(kPatchSection, "DrumInst", fieldText(s.drumInst));
}

void writeTickRate(ProfileFile& file, double tickRate) {
  char text[32];
  // %g keeps six significant digits: 50 is stored as "50", 1234.5678 as "1234.57".
  std::snprintf(text, sizeof text, "%g", tickRate);
  file.writeString(kPatchSection, kTickRateKey, text);
}

// Strictly less, as the field also needs room for its closing NUL.
bool fitsPathField(std::string_view path) { return path.size() < kPathChars; }
}  // namespace

bool ReadPatchFile(const std::string& path, ConvSettings& s) {
  ProfileFile file;
  if (file.load(path) != ProfileFile::Status::Loaded) return false;
  fillTable(file, s);
  return true;
}

std::string patchFileProblem(const std::string& path) {
  ProfileFile file;
  // A file that cannot be loaded answers empty too, so the caller has to find that out by reading
  // it.
  if (file.load(path) != ProfileFile::Status::Loaded) return std::string();
  // Tested before the section, since binary data will hardly have one and this is the more telling
  // reason.
  if (file.text().find('\0') != std::string::npos) return "it holds binary data";
  if (!file.hasSection(kPatchSection)) return std::string("it has no [") + kPatchSection + "] section";
  return std::string();
}

bool WritePatchFile(const std::string& path, const ConvSettings& s) {
  return updateProfileFile(path, [&s](ProfileFile& file, bool) { writeTable(s, file); });
}

void mergePatchTable(ProfileFile& file, bool existed, const ConvSettings& s, double tickRate) {
  // Starts as a full copy of s, so a new file gets every entry. For an existing file fillTable
  // then replaces the whole table, drumChan included, by what the file holds.
  auto merged = std::make_unique<ConvSettings>(s);
  if (existed) {
    fillTable(file, *merged);
    for (int i = 0; i < kPrograms; ++i) {
      // The XI path alone decides: a program that has only a name in s stays as the file has it.
      // If the file names programs 0 and 5 and s names 5, entry 0 is kept and entry 5 takes both
      // name and path from s.
      if (s.inst[i][0] == 0) continue;
      std::memcpy(merged->name[i], s.name[i], sizeof s.name[i]);
      std::memcpy(merged->inst[i], s.inst[i], sizeof s.inst[i]);
    }
    // Only the kit's path is taken over; the drum channel stays that of the file.
    if (s.drumInst[0] != 0) std::memcpy(merged->drumInst, s.drumInst, sizeof s.drumInst);
  }
  writeTable(*merged, file);
  if (tickRate > 0) writeTickRate(file, tickRate);
}

bool MergePatchFile(const std::string& path, const ConvSettings& s, double tickRate) {
  return updateProfileFile(path, [&](ProfileFile& file, bool existed) {
    mergePatchTable(file, existed, s, tickRate);
  });
}

bool WritePatchFile(const std::string& path, const ConvSettings& s, double tickRate) {
  return updateProfileFile(path, [&](ProfileFile& file, bool) {
    writeTable(s, file);
    writeTickRate(file, tickRate);
  });
}

double ReadPatchTickRate(const std::string& path) {
  ProfileFile file;
  if (file.load(path) != ProfileFile::Status::Loaded) return 0;
  std::string text = file.getString(kPatchSection, kTickRateKey, "");
  char* end = nullptr;
  double rate = std::strtod(text.c_str(), &end);
  // strtod stops at the first character that is no part of a number, so "50 Hz" is refused here.
  // The range test below refuses "inf" and "nan", the latter because its comparisons are false.
  bool whole = !text.empty() && end && *end == '\0';
  return whole && rate > 0 && rate < 1e6 ? rate : 0;
}

bool patchPathsAreRelative(const std::string& patchPath) {
  ProfileFile file;
  if (file.load(patchPath) != ProfileFile::Status::Loaded) return false;
  return file.getInt(kPatchSection, kRelativePathsKey, 0) == 1;
}

void markPatchPathsRelative(ProfileFile& file, bool relative) {
  if (relative) {
    file.writeString(kPatchSection, kRelativePathsKey, "1");
  } else if (file.find(kPatchSection, kRelativePathsKey)) {
    file.writeString(kPatchSection, kRelativePathsKey, "");
  }
}

bool writePatchPathsRelative(const std::string& patchPath, bool relative) {
  return updateProfileFile(patchPath, [relative](ProfileFile& file, bool) {
    markPatchPathsRelative(file, relative);
  });
}

namespace {
// True for whatever stat reaches, a folder included.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string resolvePatchPath(const std::string& path, const std::string& patchPath,
                             bool relative) {
  std::string folder(folderPart(patchPath));
  // An absolute path needs no folder, and without a folder part both places are the same one.
  if (path.empty() || path[0] == '/' || folder.empty()) return path;
  std::string beside = folder + path;
  // For path "kick.xi" of patch file "sets/gm.mxp", a relative set takes "sets/kick.xi" even when
  // the current folder has a "kick.xi" too. Otherwise "sets/kick.xi" is taken only when it exists
  // and "kick.xi" does not.
  if (relative && exists(beside)) return beside;
  if (exists(path) || !exists(beside)) return path;
  return beside;
}

namespace {
// Rewrites one XI path of the table to where it names a file, when that is beside the patch
// file.
template <std::size_t N>
bool resolveBeside(char (&field)[N], const std::string& patchPath, bool relative) {
  std::string path(fieldText(field));
  std::string resolved = resolvePatchPath(path, patchPath, relative);
  // A resolved path too long for the field leaves the old text in place and counts as unchanged.
  if (resolved == path || !fitsPathField(resolved)) return false;
  setField(field, resolved);
  return true;
}

// Calls change(field, patch file, relative) for every XI path of the table.
template <typename Change>
void resolveEach(ConvSettings& s, Change change) {
  std::string patch(fieldText(s.patchConfigFile));
  if (folderPart(patch).empty()) return;  // the patch file's folder is the current one
  // Asked once for the whole table, as each call loads the patch file again.
  bool relative = patchPathsAreRelative(patch);
  for (auto& inst : s.inst) change(inst, patch, relative);
  change(s.drumInst, patch, relative);
}
}  // namespace

int resolveXiPathsBesidePatchFile(ConvSettings& s) {
  int changed = 0;
  resolveEach(s, [&changed](auto& field, const std::string& patch, bool relative) {
    changed += resolveBeside(field, patch, relative) ? 1 : 0;
  });
  return changed;
}

// Keeps pointers to the fields of s, so s must outlive this object and stay where it is. Only
// changed fields are recorded; text that others put into those meanwhile is lost when the
// destructor restores them.
XiPathsBesidePatchFile::XiPathsBesidePatchFile(ConvSettings& s) {
  resolveEach(s, [this](auto& field, const std::string& patch, bool relative) {
    // Copied first, because resolveBeside overwrites the field in place.
    std::string before(fieldText(field));
    if (resolveBeside(field, patch, relative)) changed_.emplace_back(&field, before);
  });
}

XiPathsBesidePatchFile::~XiPathsBesidePatchFile() {
  for (const auto& [field, before] : changed_) setField(*field, before);
}

std::string patchLoadErrorText(std::string_view path) {
  return "Patch file - " + std::string(path) + " doesn't exist";
}

std::string patchCaption(const ConvSettings& s) {
  return "MIDI to XM Patches - " + std::string(fieldText(s.patchConfigFile));
}

bool readStartupPatchFile(ConvSettings& s, std::string& message) {
  std::string path(fieldText(s.patchConfigFile));
  if (ReadPatchFile(path, s)) return true;
  message = patchLoadErrorText(path);
  setField(s.patchConfigFile, "");
  return false;
}

bool loadPatchesFrom(const std::string& chosen, ConvSettings& s) {
  // The length is tested before the read, which overwrites the table: otherwise a path that does
  // not fit would leave the new table under the old file's name.
  if (!fitsPathField(chosen) || !ReadPatchFile(chosen, s)) return false;
  setField(s.patchConfigFile, chosen);
  return true;
}

std::string patchSavePath(std::string_view chosen) {
  std::string path(chosen);
  // "sets.v2/gm" becomes "sets.v2/gm.mxp", as the folder's dot does not count; "gm.txt" stays as
  // it is.
  if (fileNamePart(chosen).find('.') == std::string_view::npos) path += ".mxp";
  return path;
}

// Saved under a new name, the table takes the keys of our own of the patch file it came from
// along; a save to that same file keeps them anyway, as it keeps every line it does not write.
namespace {
// The files the set in the table reads, beside the patch file itself.
std::vector<std::string> setFiles(const ConvSettings& s) {
  // Programs without an XI file add empty strings to the list.
  std::vector<std::string> files{std::string(fieldText(s.drumInst))};
  for (const auto& inst : s.inst) files.emplace_back(fieldText(inst));
  std::string patch(fieldText(s.patchConfigFile));
  if (!patch.empty()) {
    // The record has no fields for the further parts and kits, so they are read from the current
    // patch file on disk.
    DrumFiles drums = readDrumFiles(patch);
    for (std::string& part : drums.parts) files.push_back(std::move(part));
    for (DrumKitFiles& kit : drums.kits) {
      files.push_back(std::move(kit.inst));
      for (std::string& part : kit.parts) files.push_back(std::move(part));
    }
  }
  return files;
}
}  // namespace

PatchSave savePatchesTo(const std::string& chosen, ConvSettings& s, std::string* why) {
  std::string path = patchSavePath(chosen);
  if (chosen.empty() || !fitsPathField(path)) return PatchSave::Refused;
  // The path is tested with its extension added, as that is the name written to. This comes before
  // patchTargetKind so that an instrument file is reported by name and not just as a file of
  // another kind.
  std::string input = inputReachedBy(path, setFiles(s));
  if (!input.empty()) {
    if (why) *why = "it is an instrument file of the set (" + input + ")";
    return PatchSave::NotWritten;
  }
  if (patchTargetKind(path) == PatchTarget::NotPatchFile) return PatchSave::NotPatchFile;
  std::string current(fieldText(s.patchConfigFile));
  ProfileFile from;
  // The names are compared as text. When the current file cannot be loaded nothing is carried, and
  // the target keeps whatever such keys it has.
  bool carry = !current.empty() && current != path &&
               from.load(current) == ProfileFile::Status::Loaded;
  bool written = updateProfileFile(path, [&](ProfileFile& file, bool) {
    writeTable(s, file);
    if (carry) carryOwnPatchKeys(from, file);
  });
  if (!written) {
    if (why) {
      *why = profileSizeProblem(path);
      // The reasons go from the particular to the general: a size problem, then the system's
      // error, and only when neither is known the unreadable file.
      if (why->empty() && lastWriteError() != 0) *why = errorText(lastWriteError());
      if (why->empty()) *why = "it exists but cannot be read, so its other lines would be lost";
    }
    return PatchSave::NotWritten;
  }
  // Set only now, so that after a failed save the record still names the file it came from.
  setField(s.patchConfigFile, path);
  return PatchSave::Written;
}

// The path must not view the strings of data, which are cleared before it is split. "sets/gm.mxp"
// gives "sets/" and "gm.mxp".
void SetFileDialogPath(std::string_view path, FileDialogPath& data) {
  data.dialogDir.clear();
  data.dialogFile.clear();
  data.dialogDir = std::string(folderPart(path));
  data.dialogFile = std::string(fileNamePart(path));
}
