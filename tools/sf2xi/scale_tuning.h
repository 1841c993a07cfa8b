// Zones tuned other than 100 cents per key (sound effects, drums played melodically): the XI
// follows the key by semitones, so such a zone is built as several samples across its keys, each
// tuned for the key at its middle.
#pragma once

#include <array>
#include <vector>

#include "sound_font.h"

constexpr int kScaleKeys = 96;  // the XI's keys

// For each key the zone that plays it (-1: none), the key whose pitch its sample is tuned for.
// A zone tuned 100 cents per key is tuned at the middle of its keys, as one sample; the keys of a
// zone tuned otherwise go to groups of an odd number of keys, one sample each, centred on the
// zone's key nearest middle C (which is then exact), as narrow as `samples` samples for all the
// instrument's zones allow (one key each where they do). A key then plays at most
// (width - 1) / 2 x |100 - scale tuning| cents off the bank's pitch.
std::array<int, kScaleKeys> tunedKeys(const std::vector<SfZone>& zones,
                                      const std::array<int, kScaleKeys>& keyZone, int samples);
