/*
 * Lists the keys that accompany a patch table and copies them between two profiles already in
 * memory; loading and writing the files is left to the caller.
 */
#include "storage/own_patch_keys.h"

#include "platform/profile_file.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"

std::vector<std::string> ownPatchKeys() {
  std::vector<std::string> keys{kTickRateKey, kRelativePathsKey};
  for (int n = 2; n <= kLastDrumPartKey; ++n) keys.push_back(drumPartKey(n));
  // Each kit adds 8 keys, so the list holds 2 + 7 + 127 * 8 = 1025.
  for (int p = 1; p <= kLastDrumKit; ++p) {
    keys.push_back(drumKitKey(p));
    for (int n = 2; n <= kLastDrumPartKey; ++n) keys.push_back(drumKitPartKey(p, n));
  }
  return keys;
}

void carryOwnPatchKeys(const ProfileFile& from, ProfileFile& to) {
  for (const std::string& key : ownPatchKeys()) {
    if (std::optional<std::string> value = from.find(kPatchSection, key)) {
      to.writeString(kPatchSection, key, *value);
    } else if (to.find(kPatchSection, key)) {
      to.writeString(kPatchSection, key, "");
    }
  }
}
