/*
 * Chooses the sounds of a drum kit from a bank and decides which of them each key plays.
 * planDrumKit first finds the variant each key would play at the given velocity, then fills the
 * limited number of sounds in the order of pickOrder, and last maps the keys. A key whose own
 * variant was chosen plays that one; otherwise it borrows the nearest chosen sound of its drum
 * class, or is listed as silent.
 */
#include "drum_kit.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {
struct DrumClass {
  const char* name;
  std::vector<int> keys;
};

// A key stands in at most one class. The table is static, so the name pointers drumClassOf returns
// stay valid and can be compared as pointers.
const std::vector<DrumClass>& drumClasses() {
  static const std::vector<DrumClass> classes = {
      {"kick", {35, 36}},
      {"side stick", {37}},
      {"snare", {38, 40}},
      {"clap", {39}},
      {"closed hi-hat", {42, 44}},
      {"open hi-hat", {46}},
      {"tom", {41, 43, 45, 47, 48, 50}},
      {"crash", {49, 52, 55, 57}},
      {"ride", {51, 53, 59}},
      {"tambourine", {54}},
      {"cowbell", {56}},
      {"vibraslap", {58}},
      {"bongo/conga", {60, 61, 62, 63, 64}},
      {"timbale", {65, 66}},
      {"agogo", {67, 68}},
      {"shaker", {69, 70, 82}},
      {"whistle", {71, 72}},
      {"guiro", {73, 74}},
      {"wood", {75, 76, 77}},
      {"cuica", {78, 79}},
      {"triangle", {80, 81}},
      {"bells", {83, 84}},
      {"castanets", {85}},
      {"surdo", {86, 87}},
      {"effects", {27, 28, 29, 30}},
      {"sticks", {31, 32, 33, 34}},
  };
  return classes;
}

// The order in which keys get one of the 15 sounds: the drum set first, then the percussion.
const std::vector<int>& pickOrder() {
  // These keys index keySound in planDrumKit, so they must stay below kXiKeys. A key missing here
  // is never chosen itself and can only share or borrow a sound.
  static const std::vector<int> order = {
      36, 38, 42, 46, 49, 51, 41, 45, 50, 37, 39, 54, 56, 63, 70,  // the first fifteen
      44, 40, 35, 48, 57, 43, 47, 53, 59, 55, 52, 60, 62, 64, 61, 69, 75, 76, 81, 80, 65, 66, 67,
      68, 71, 72, 73, 74, 77, 78, 79, 58, 82, 83, 84, 85, 86, 87, 27, 28, 29, 30, 31, 32, 33, 34};
  return order;
}
}  // namespace

const char* drumClassOf(int key) {
  for (const DrumClass& c : drumClasses()) {
    if (std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) return c.name;
  }
  return nullptr;
}

namespace {
// The chosen sound of class cls whose key is nearest to key (the first of equally near ones).
int nearestOfClass(const DrumPlan& plan, const char* cls, int key) {
  // kXiKeys is more than two keys of the map can be apart, so the first sound of the class is
  // accepted.
  int best = -1, bestDistance = kXiKeys;
  for (int i = 0; i < static_cast<int>(plan.sounds.size()); i++) {
    int distance = std::abs(plan.soundKeys[i] - key);
    // cls must come from drumClassOf, as pointers are compared, not text. With toms chosen at 41,
    // 45 and 50, key 48 gets 50, and key 43, two away from both 41 and 45, gets 41.
    if (drumClassOf(plan.soundKeys[i]) == cls && distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}
}  // namespace

DrumPlan planDrumKit(const SoundFont& bank, const std::vector<SfZone>& zones, int vel,
                     const FilterUse& filter) {
  std::array<std::optional<SampleVariant>, kXiKeys> keySound;
  for (int key = 0; key < kXiKeys; key++) {
    int zi = chooseZone(bank, zones, key, vel);
    if (zi >= 0) keySound[key] = stereoVariant(bank, zones, zi, true, key, vel, filter);
  }
  DrumPlan plan;
  for (int key : pickOrder()) {
    if (static_cast<int>(plan.sounds.size()) == kMaxDrumSounds) break;
    if (!keySound[key]) continue;
    // Keys with equal variants share one sound, which leaves room for a further one.
    if (std::find(plan.sounds.begin(), plan.sounds.end(), *keySound[key]) != plan.sounds.end()) {
      continue;
    }
    // sounds and soundKeys grow together, so an index means the same sound in both.
    plan.sounds.push_back(*keySound[key]);
    plan.soundKeys.push_back(key);
  }
  for (int key = 0; key < kXiKeys; key++) {
    if (!keySound[key]) continue;
    // Searched for every key with a variant, so one without a class can still play a sound equal
    // to its own.
    auto same = std::find(plan.sounds.begin(), plan.sounds.end(), *keySound[key]);
    int sound = same != plan.sounds.end() ? static_cast<int>(same - plan.sounds.begin()) : -1;
    const char* cls = drumClassOf(key);
    if (sound < 0 && cls) sound = nearestOfClass(plan, cls, key);
    if (sound >= 0) {
      // The map holds the index plus one: the first sound is stored as 1.
      plan.keyMap[key] = static_cast<uint8_t>(sound + 1);
    } else {
      // Only keys the bank has a zone for get here; those without one were skipped above and
      // aren't listed.
      plan.silentKeys.push_back(key);
    }
  }
  return plan;
}
