// The General MIDI drum kit in one XI instrument: at most 15 sounds (key-map value 0 means "no
// drum"), chosen by drum class, the other keys of a class played by its nearest sound.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "zone_select.h"

constexpr int kMaxDrumSounds = 15;

// The General MIDI drum class of a key ("kick", "snare", ...), or nullptr for keys outside the
// drum map.
const char* drumClassOf(int key);

struct DrumPlan {
  std::vector<SampleVariant> sounds;      // sound i is XI sample i + 1
  std::vector<int> soundKeys;             // the key each sound was taken from
  std::array<uint8_t, kXiKeys> keyMap{};  // 0: no drum
  std::vector<int> silentKeys;            // keys the bank plays that the kit leaves silent
};

// Chooses the sounds in order of importance (kick, snare, hi-hats, cymbals, toms, ...), each at
// velocity vel; a key whose zone equals a chosen sound plays it exactly, another key of a class
// plays the class's sound nearest to it, and the keys left over stay silent.
DrumPlan planDrumKit(const SoundFont& bank, const std::vector<SfZone>& zones, int vel,
                     const FilterUse& filter = {});
