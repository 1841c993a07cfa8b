// The keys of our own in section "Patches" of a patch file, beside the table: "TickRate" and the
// drum kit's further parts "DrumPart2".."DrumPart8", the further kits "DrumKit<P>" and their
// parts "DrumKit<P>Part2".."DrumKit<P>Part8". They tell about the set the table names, so
// they go with the table when it is saved under a new name.
#pragma once

#include <string>
#include <vector>

class ProfileFile;

// Every key of our own, in the order the set builder writes them.
std::vector<std::string> ownPatchKeys();

// Makes the keys of our own in `to` those of `from`: each one `from` holds is written with its
// value as stored; one that only `to` holds is emptied (an empty key reads as missing), so no
// tick rate or kit part of another set stays behind. A file without such keys is not touched.
void carryOwnPatchKeys(const ProfileFile& from, ProfileFile& to);
