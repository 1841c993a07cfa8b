// A split drum kit: the keys the one-file kit plays with a stand-in or leaves silent, each with
// a sample of its own, in further XI files of at most 15 sounds. The one-file kit stays the
// kit's first part, so that a set works the same where the converter ignores the parts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "drum_kit.h"
#include "instrument_build.h"
#include "xi_writer.h"

struct DrumPartPlan {
  std::vector<SampleVariant> sounds;      // sound i is XI sample i + 1
  std::vector<int> soundKeys;             // the key each sound was taken from
  std::array<uint8_t, kXiKeys> keyMap{};  // 0: the key is not in this part
};

// The further parts, keys in ascending order: every key the bank's kit plays whose sound the
// first part does not hold goes to a part (the first sound of a part that holds it, or the next
// free place), so the parts are as few as 15 sounds per file allow.
std::vector<DrumPartPlan> planDrumParts(const SoundFont& bank, const std::vector<SfZone>& zones,
                                        int vel, const DrumPlan& first, const FilterUse& filter = {});

// The XI instrument of a part: sample 0 empty, its sounds (entries[i] of the table for the
// part's sound i), and the envelope of the first part.
class KitSounds;
XiInstrument drumPartOf(const DrumPartPlan& part, const XiInstrument& first, int number,
                        const std::vector<std::size_t>& entries, const KitSounds& sounds);

// A further part of a kit as built: its plan and its instrument.
struct KitPart {
  DrumPartPlan plan;
  XiInstrument inst;
  XiKey key;  // worked out with the part
};

// Text of the keys of a part with the class of each: " 40=snare 52=crash".
std::string partKeysText(const DrumPartPlan& part);
