/*
 * Deduplicates the drum sounds that kits ask for and renders each distinct one once. Entering a
 * sound finds or adds it, notes the lowest key it must serve and hands back an entry number;
 * building then renders it and stores one sample per lowest key, which the readers look up through
 * that number. All entering has to come before building: a new sound can move the whole list, and
 * a lowest key added after its sound was built has no stored sample. A build changes its own sound
 * alone, so different sounds can be built at the same time.
 */
#include "kit_sounds.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "content_rate.h"

namespace {
template <typename T>
void mix(std::size_t& h, const T& value) {
  h ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

// A digest of what tells sounds apart (their equality decides; this only narrows the search).
std::size_t digestOf(const SampleVariant& v, const SfEnvelope& env, int key) {
  std::size_t h = 0;
  // Layers count by number only, so sounds that differ just inside a layer share a digest and are
  // told apart by the full comparison in soundOf. A field that equality ignores must not be added
  // here, or equal sounds would be built twice.
  for (int part : {v.sample, static_cast<int>(v.start), static_cast<int>(v.end),
                   static_cast<int>(v.loopStart), static_cast<int>(v.loopEnd), v.attenuation,
                   v.pan, key, static_cast<int>(v.layers.size()),
                   static_cast<int>(v.lostLayers.size())}) {
    mix(h, part);
  }
  for (double part : {v.pitch, env.delay, env.attack, env.hold, env.decay, env.sustainDb}) {
    mix(h, part);
  }
  return h;
}
}  // namespace

std::size_t KitSounds::soundOf(const SampleVariant& v, const SfEnvelope& env, int key) {
  std::size_t digest = digestOf(v, env, key);
  auto [from, to] = byHash_.equal_range(digest);
  for (auto it = from; it != to; ++it) {
    const Sound& s = sounds_[it->second];
    if (s.key == key && s.env == env && s.v == v) return it->second;
  }
  sounds_.push_back({v, env, key, {}, {}, {}, 0});
  byHash_.emplace(digest, sounds_.size() - 1);
  return sounds_.size() - 1;
}

std::size_t KitSounds::enter(const SampleVariant& v, const SfEnvelope& env, int key,
                             int lowest) {
  std::size_t i = soundOf(v, env, key);
  std::vector<int>& keys = sounds_[i].lowest;
  if (!voicing_.contentRate) lowest = 0;  // the sample is stored as built, for every key
  // Entries with lowest keys 36, 40 and 36 get variants 0, 1 and 0: a repeated key shares its
  // sample.
  auto at = std::find(keys.begin(), keys.end(), lowest);
  if (at == keys.end()) at = keys.insert(keys.end(), lowest);
  entries_.push_back({i, static_cast<std::size_t>(at - keys.begin())});
  return entries_.size() - 1;
}

double KitSounds::cost(std::size_t i, const SoundFont& bank) const {
  const Sound& s = sounds_[i];
  double frames = sampleCost(bank, s.v);
  if (s.v.loop) {
    // A looped drum is played out as long as its envelope rings (at most 4 s).
    const SfEnvelope& e = s.env;
    // The decay counts for its share of a 100 dB fall: 4 s down to a sustain of 25 dB adds 1 s,
    // provided kSilentDb is no lower.
    double ring = e.delay + e.attack + e.hold + e.decay * std::min(e.sustainDb, kSilentDb) / 100 + 1;
    frames += std::min(ring, 4.0) * std::max<uint32_t>(bank.sample(s.v.sample).rate, 1);
  }
  return frames * static_cast<double>(s.lowest.size());
}

void KitSounds::build(std::size_t i, const SoundFont& bank) {
  Sound& sound = sounds_[i];
  XiSample built = drumSoundOf(bank, sound.v, sound.env, sound.key, vel_, voicing_.headroomDb);
  // This has to be read before built is moved from below.
  sound.ring = drumRingSeconds(built, sound.key);
  sound.stored.clear();
  if (!voicing_.contentRate) {
    sound.stored.push_back(std::move(built));
  } else {
    double edge = contentEdge(built.pcm);
    for (int lowest : sound.lowest) {
      // Each variant starts from the sample as built, so one rate change is never applied on top
      // of another.
      XiSample s = built;
      applyRate(s, chooseRate(s, edge, lowest));
      sound.stored.push_back(std::move(s));
    }
  }
  sound.keys.clear();
  // Keys follow the order of stored, since one variant number indexes both.
  for (const XiSample& s : sound.stored) sound.keys.push_back(xiSampleKeyOf(s));
}

void KitSounds::buildAll(const SoundFont& bank) {
  for (std::size_t i = 0; i < sounds_.size(); i++) build(i, bank);
}

const XiSample& KitSounds::stored(std::size_t entry) const {
  const Entry& e = entries_[entry];
  return sounds_[e.sound].stored[e.variant];
}

const XiKey& KitSounds::storedKey(std::size_t entry) const {
  const Entry& e = entries_[entry];
  return sounds_[e.sound].keys[e.variant];
}

double KitSounds::ringSeconds(std::size_t entry) const { return sounds_[entries_[entry].sound].ring; }

std::vector<KitSoundUse> kitSoundUses(const SoundFont& bank, const std::vector<SfZone>& zones,
                                      int vel, const std::vector<int>& keys,
                                      const std::array<uint8_t, kXiKeys>& keyMap) {
  KeySet played = kitKeys(keyMap);
  std::vector<KitSoundUse> uses;
  for (std::size_t i = 0; i < keys.size(); i++) {
    // keys[0] belongs to sample 1 of the key map, hence i + 1.
    uses.push_back({drumEnvelopeOf(bank, zones, keys[i], vel), lowestKeyOf(keyMap, played, i + 1)});
  }
  return uses;
}

std::vector<std::size_t> enterKitSounds(const std::vector<SampleVariant>& sounds,
                                        const std::vector<int>& keys,
                                        const std::vector<KitSoundUse>& uses, KitSounds& table) {
  std::vector<std::size_t> entries;
  // The three lists run in parallel: keys and uses need an element for each sound.
  for (std::size_t i = 0; i < sounds.size(); i++) {
    entries.push_back(table.enter(sounds[i], uses[i].env, keys[i], uses[i].lowest));
  }
  return entries;
}
