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

// Plans the further parts of the kit and writes them as <stem>2.xi, <stem>3.xi, ... into outDir
// (each all or nothing), printing one line per part unless quiet. files gets the path of each
// written part, as storedPath makes it; with a cache, a part that another kit's file already
// holds is not written again and gets that file's path. False, with the error printed, when a
// file cannot be written.
bool writeKitParts(const SoundFont& bank, const SfPreset& preset, int vel, const Voicing& voicing,
                   const DrumResult& first, const std::string& outDir,
                   std::string (*storedPath)(const std::string&, const std::string&),
                   std::vector<std::string>& files, bool quiet = false,
                   const std::string& stem = "drums", XiFileCache* cache = nullptr);
