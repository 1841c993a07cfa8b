#include "drum_parts.h"

#include <algorithm>
#include <optional>

#include "instrument_build.h"
#include "kit_sounds.h"

namespace {
// The sound the bank plays at each key, when it plays one.
// (stereo halves mixed, the filter baked in when asked for, as in the kit's first part).
std::array<std::optional<SampleVariant>, kXiKeys> keySounds(const SoundFont& bank,
                                                            const std::vector<SfZone>& zones,
                                                            int vel, const FilterUse& filter) {
  std::array<std::optional<SampleVariant>, kXiKeys> sounds;
  for (int key = 0; key < kXiKeys; key++) {
    int zi = chooseZone(bank, zones, key, vel);
    if (zi >= 0) sounds[key] = stereoVariant(bank, zones, zi, true, key, vel, filter);
  }
  return sounds;
}

// Whether the first part plays key with the bank's own sound for it.
bool firstPartHolds(const DrumPlan& first, int key, const SampleVariant& sound) {
  int s = first.keyMap[key];
  return s > 0 && first.sounds[s - 1] == sound;
}

// Maps key to a part that already holds its sound; false when none does.
bool mapToHeldSound(std::vector<DrumPartPlan>& parts, int key, const SampleVariant& sound) {
  for (DrumPartPlan& part : parts) {
    auto same = std::find(part.sounds.begin(), part.sounds.end(), sound);
    if (same == part.sounds.end()) continue;
    part.keyMap[key] = static_cast<uint8_t>(same - part.sounds.begin() + 1);
    return true;
  }
  return false;
}
}  // namespace

std::vector<DrumPartPlan> planDrumParts(const SoundFont& bank, const std::vector<SfZone>& zones,
                                        int vel, const DrumPlan& first, const FilterUse& filter) {
  std::array<std::optional<SampleVariant>, kXiKeys> sounds = keySounds(bank, zones, vel, filter);
  std::vector<DrumPartPlan> parts;
  for (int key = 0; key < kXiKeys; key++) {
    if (!sounds[key] || firstPartHolds(first, key, *sounds[key])) continue;
    if (mapToHeldSound(parts, key, *sounds[key])) continue;
    // Parts fill in order, so only the last can have room: 32 distinct sounds give parts of 15, 15
    // and 2.
    if (parts.empty() || static_cast<int>(parts.back().sounds.size()) == kMaxDrumSounds) {
      parts.emplace_back();
    }
    DrumPartPlan& part = parts.back();
    part.sounds.push_back(*sounds[key]);
    part.soundKeys.push_back(key);
    // Taken after the push, the size is the new sound's number counted from 1.
    part.keyMap[key] = static_cast<uint8_t>(part.sounds.size());
  }
  return parts;
}

XiInstrument drumPartOf(const DrumPartPlan& part, const XiInstrument& first, int number,
                        const std::vector<std::size_t>& entries, const KitSounds& sounds) {
  XiInstrument inst;
  inst.name = first.name.substr(0, 18) + " " + std::to_string(number);
  inst.keyMap = part.keyMap;
  inst.envelope = first.envelope;
  XiSample none;
  none.name = "(not in this part)";
  inst.samples.push_back(none);
  for (std::size_t entry : entries) inst.samples.push_back(sounds.stored(entry));
  return inst;
}

std::string partKeysText(const DrumPartPlan& part) {
  std::string out;
  for (int key : part.soundKeys) {
    const char* cls = drumClassOf(key);
    out += " " + std::to_string(key) + "=" + (cls ? cls : "other");
  }
  return out;
}
