#include "drum_parts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "content_rate.h"
#include "instrument_build.h"

namespace fs = std::filesystem;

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
    if (parts.empty() || static_cast<int>(parts.back().sounds.size()) == kMaxDrumSounds) {
      parts.emplace_back();
    }
    DrumPartPlan& part = parts.back();
    part.sounds.push_back(*sounds[key]);
    part.soundKeys.push_back(key);
    part.keyMap[key] = static_cast<uint8_t>(part.sounds.size());
  }
  return parts;
}

XiInstrument drumPartInstrument(const SoundFont& bank, const std::vector<SfZone>& zones, int vel,
                                const DrumPartPlan& part, const XiInstrument& first, int number,
                                double headroomDb) {
  XiInstrument inst;
  inst.name = first.name.substr(0, 18) + " " + std::to_string(number);
  inst.keyMap = part.keyMap;
  inst.envelope = first.envelope;
  XiSample none;
  none.name = "(not in this part)";
  inst.samples.push_back(none);
  for (std::size_t i = 0; i < part.sounds.size(); i++) {
    inst.samples.push_back(
        drumSoundOf(bank, zones, part.sounds[i], part.soundKeys[i], vel, headroomDb));
  }
  return inst;
}

namespace {
// Text of the keys of a part with the class of each: "40=snare 52=crash".
std::string partKeysText(const DrumPartPlan& part) {
  std::string out;
  for (int key : part.soundKeys) {
    const char* cls = drumClassOf(key);
    out += " " + std::to_string(key) + "=" + (cls ? cls : "other");
  }
  return out;
}
}  // namespace

bool writeKitParts(const SoundFont& bank, const SfPreset& preset, int vel, const Voicing& voicing,
                   const DrumResult& first, const std::string& outDir,
                   std::string (*storedPath)(const std::string&, const std::string&),
                   std::vector<std::string>& files, bool quiet, const std::string& stem,
                   XiFileCache* cache) {
  std::vector<SfZone> zones = bank.zones(preset, vel);
  std::vector<DrumPartPlan> parts = planDrumParts(bank, zones, vel, first.plan, voicing.filterUse());
  for (std::size_t i = 0; i < parts.size(); i++) {
    int number = static_cast<int>(i) + 2;
    std::string name = stem + std::to_string(number) + ".xi";
    std::string path = storedPath(outDir, name), file = path;
    XiInstrument inst =
        drumPartInstrument(bank, zones, vel, parts[i], first.inst, number, voicing.headroomDb);
    if (voicing.contentRate) storeKitAtContentRate(inst);
    if (cache ? !cache->write(path, inst, file) : !writeXiSaying(path, inst)) {
      return false;
    }
    files.push_back(file);
    if (quiet) continue;
    std::string shown = file == path ? name : fs::path(file).filename().string() + " (the same)";
    std::printf("drums  part %d %-13s %s  %2zu sounds:%s\n", number, "", shown.c_str(),
                parts[i].sounds.size(), partKeysText(parts[i]).c_str());
  }
  return true;
}
