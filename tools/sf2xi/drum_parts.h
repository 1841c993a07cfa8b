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

// The XI instrument of a part: sample 0 empty, its sounds (headroomDb below the bank's level,
// as the first part's), and the envelope of the first part.
XiInstrument drumPartInstrument(const SoundFont& bank, const std::vector<SfZone>& zones, int vel,
                                const DrumPartPlan& part, const XiInstrument& first, int number,
                                double headroomDb = 0);

// A further part of a kit as built: its plan and its instrument.
struct KitPart {
  DrumPartPlan plan;
  XiInstrument inst;
  XiKey key;  // worked out with the part
};

// Plans and builds the further parts of the kit (stored at their content's rate when the
// voicing asks for it), each with its key; first is the kit's first part.
std::vector<KitPart> buildKitParts(const SoundFont& bank, const SfPreset& preset, int vel,
                                   const Voicing& voicing, const DrumResult& first);

// Text of the keys of a part with the class of each: " 40=snare 52=crash".
std::string partKeysText(const DrumPartPlan& part);
