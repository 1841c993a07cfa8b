// The drum sounds of a set's kits, each built once. A bank's kits share most of their sounds (a
// room or power kit is the standard kit with a few drums of its own), and a sound played at the
// same key with the same envelope makes the same sample in every kit and every part of a kit:
// the kits enter the sounds they need, the sounds are built (side by side, as tasks of their
// own), and each kit is then put together from them.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "envelope.h"
#include "instrument_build.h"
#include "sound_font.h"
#include "xi_writer.h"
#include "zone_select.h"

class KitSounds {
public:
  KitSounds(int vel, const Voicing& voicing) : vel_(vel), voicing_(voicing) {}

  // Enters sound v, played at key with the envelope env (drumSoundOf's sample) and stored at
  // the rate its content needs as far as the lowest key that plays it, `lowest`, allows (when
  // the voicing asks for that). Answers the entry's number for stored() and ringSeconds().
  std::size_t enter(const SampleVariant& v, const SfEnvelope& env, int key, int lowest);

  // The sounds to build: build(i, bank) for every i below count(), in any order and on any
  // threads (each with a SoundFont of its own); then the entries can be read.
  std::size_t count() const { return sounds_.size(); }
  // How long building sound i takes, roughly: the frames it works on.
  double cost(std::size_t i, const SoundFont& bank) const;
  void build(std::size_t i, const SoundFont& bank);
  // Every sound, one after the other.
  void buildAll(const SoundFont& bank);

  // An entry's sample as the kit stores it, and how long its sound rings at its key (in seconds,
  // as built, before its rate is changed).
  const XiSample& stored(std::size_t entry) const;
  double ringSeconds(std::size_t entry) const;
  // The key of the entry's sample (xiSampleKeyOf's), worked out once for every kit.
  const XiKey& storedKey(std::size_t entry) const;

private:
  struct Sound {
    SampleVariant v;
    SfEnvelope env;
    int key = 0;
    std::vector<int> lowest;       // the lowest keys its entries are stored for
    std::vector<XiSample> stored;  // one per lowest key, once built
    std::vector<XiKey> keys;       // of each stored sample
    double ring = 0;
  };
  struct Entry {
    std::size_t sound, variant;
  };
  std::size_t soundOf(const SampleVariant& v, const SfEnvelope& env, int key);

  int vel_;
  Voicing voicing_;
  std::vector<Sound> sounds_;
  std::vector<Entry> entries_;
  std::unordered_multimap<std::size_t, std::size_t> byHash_;  // sounds by a digest of their key
};

// How a kit plays one of its sounds (samples 1 on: sample 0 plays no drum): with the envelope of
// the zone that plays its key, and as low as the lowest key mapped to it allows.
struct KitSoundUse {
  SfEnvelope env;
  int lowest = 0;
};
std::vector<KitSoundUse> kitSoundUses(const SoundFont& bank, const std::vector<SfZone>& zones,
                                      int vel, const std::vector<int>& keys,
                                      const std::array<uint8_t, kXiKeys>& keyMap);

// Enters a kit instrument's sounds, sound i taken at keys[i]: the entry of each.
std::vector<std::size_t> enterKitSounds(const std::vector<SampleVariant>& sounds,
                                        const std::vector<int>& keys,
                                        const std::vector<KitSoundUse>& uses, KitSounds& table);
