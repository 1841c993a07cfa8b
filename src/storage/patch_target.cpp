/*
 * Judges what a save would write over, by the file's status first and its content second.
 * patchTargetKind sorts out missing names, anything but regular files and files over the size
 * limit before it reads, then lets isPatchFileText decide on the text. sameFile compares device
 * and inode, so differently spelled or linked names of one file match.
 */
#include "storage/patch_target.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

#include "platform/profile_file.h"

namespace {

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

// Taken unsigned, so bytes from 0x80 up, as in accented names, count as text.
bool isBinary(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
}

bool samePatchesName(std::string_view name) {
  constexpr std::string_view want = "patches";
  if (name.size() != want.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

}  // namespace

bool isPatchFileText(std::string_view text) {
  for (unsigned char c : text)
    if (isBinary(c)) return false;
  bool hasSection = false, hasContent = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line feed ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    hasContent = true;
    if (line.front() != '[') continue;
    std::size_t close = line.find(']');
    // An unclosed bracket counts as content but not as a section.
    if (close == std::string_view::npos) continue;
    // One foreign section refuses the file, even after a "[Patches]"; "[ PATCHES ]" is accepted.
    if (!samePatchesName(trimmed(line.substr(1, close - 1)))) return false;
    hasSection = true;
  }
  return hasSection || !hasContent;
}

PatchTarget patchTargetKind(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a folder in the path is really a file, so nothing exists under the full
    // name.
    return errno == ENOENT || errno == ENOTDIR ? PatchTarget::Missing : PatchTarget::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) return PatchTarget::NotPatchFile;
  if (static_cast<std::size_t>(st.st_size) > kProfileFileLimit) return PatchTarget::NotPatchFile;
  std::ifstream in(path, std::ios::binary);
  if (!in) return PatchTarget::Unreadable;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return PatchTarget::Unreadable;
  return isPatchFileText(text) ? PatchTarget::PatchFile : PatchTarget::NotPatchFile;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}
