// The further parts of a split drum kit in a patch file: keys "DrumPart2" to "DrumPart8" of
// section "Patches", beside "DrumInst", which is the kit's first part. Programs that know
// nothing of parts keep reading the file as before.
#pragma once

#include <string>
#include <vector>

constexpr int kLastDrumPartKey = 8;  // parts 2..8, the first part being "DrumInst"

// "DrumPart<n>".
std::string drumPartKey(int part);

// The XI files of parts 2, 3, ... up to the first missing or empty key. None when the file
// cannot be read or names no parts. A relative path that names no file from the current folder
// but one beside the patch file is made to name that one, as the table's XI paths are.
std::vector<std::string> readDrumParts(const std::string& patchPath);

// Writes the parts as "DrumPart2" and on; a key the file already has beyond them is emptied, so
// no part of an older kit stays. The rest of the file is kept; false when it cannot be written.
bool writeDrumParts(const std::string& patchPath, const std::vector<std::string>& parts);
