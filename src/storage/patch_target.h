// What a patch file is about to be saved over: nothing, a patch file, or a file of another kind
// that a save must leave alone.
#pragma once

#include <string>
#include <string_view>

enum class PatchTarget {
  Missing,       // no file of that name: a save creates it
  PatchFile,     // a patch file (or an empty file): a save updates its section "Patches"
  NotPatchFile,  // binary data, other sections, or text that is no profile of patches
  Unreadable,    // it exists but cannot be read: a save would fail
};

// A patch file's text: no binary bytes (NUL or other control characters than tab, line feed,
// carriage return and form feed), no section but "Patches", and, unless it holds nothing but
// blank lines and comments, a section "Patches".
bool isPatchFileText(std::string_view text);

PatchTarget patchTargetKind(const std::string& path);

// Whether two names lead to one file (both must exist).
bool sameFile(const std::string& a, const std::string& b);
