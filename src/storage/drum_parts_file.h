// The further parts of a split drum kit in a patch file: keys "DrumPart2" to "DrumPart8" of
// section "Patches", beside "DrumInst", which is the kit's first part. Further kits of the bank
// (programs 1..127 of the drum bank) have keys of their own: "DrumKit<P>" their one-file kit and
// "DrumKit<P>Part2".."DrumKit<P>Part8" their further parts. Programs that know nothing of parts
// or kits keep reading the file as before.
#pragma once

#include <string>
#include <vector>

#include "core/conv_settings.h"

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

constexpr int kLastDrumKit = 127;  // kits 1..127 beside kit 0, whose keys are those above

// A further kit of the set: its program in the drum bank, its one-file kit, its parts 2, 3, ...
struct DrumKitFiles {
  int program = 0;
  std::string inst;
  std::vector<std::string> parts;
};

// "DrumKit<program>" and "DrumKit<program>Part<part>".
std::string drumKitKey(int program);
std::string drumKitPartKey(int program, int part);

// Kits 1..127 the file names (those with a non-empty "DrumKit<P>"), ascending by program, each
// with its parts up to the first missing or empty key. Relative paths are resolved as
// readDrumParts does. None when the file cannot be read.
std::vector<DrumKitFiles> readDrumKits(const std::string& patchPath);

// The parts of kit 0 and the further kits, as readDrumParts and readDrumKits answer them, from
// one read of the file.
struct DrumFiles {
  std::vector<std::string> parts;
  std::vector<DrumKitFiles> kits;
};
DrumFiles readDrumFiles(const std::string& patchPath);

// Writes the keys of the kits given; the keys of kits not given, and parts beyond a kit's own,
// are emptied where the file has them, so nothing of an older set stays. False when a kit's
// program is outside 1..127, appears twice, has more than 7 parts, or the file cannot be written.
bool writeDrumKits(const std::string& patchPath, const std::vector<DrumKitFiles>& kits);

// A built set's patch file in one write (one sync instead of one per step): the table merged as
// MergePatchFile merges it, then, when drums is given, its parts and kits as writeDrumParts and
// writeDrumKits write them, and the key of relative paths as writePatchPathsRelative writes it.
// False, with nothing written, where those refuse the parts or kits or the file cannot be
// written.
bool writeSetPatchFile(const std::string& patchPath, const ConvSettings& table, double tickRate,
                       const DrumFiles* drums, bool relative);
