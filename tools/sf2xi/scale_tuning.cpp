#include "scale_tuning.h"

#include <algorithm>
#include <map>
#include <set>

namespace {
bool scaleTuned(const SfZone& z) { return z.gen[kGenScaleTuning] != 100; }

// The keys each zone plays, lowest and highest.
struct Span {
  int lo = kScaleKeys, hi = -1;
  int keys() const { return hi - lo + 1; }
};

// The group of width w that key is in, group 0 being centred on centre.
int groupOf(int key, int centre, int w) {
  int d = key - centre + (w - 1) / 2;
  return d >= 0 ? d / w : -((-d + w - 1) / w);
}

int groupCount(const Span& s, int centre, int w) {
  return groupOf(s.hi, centre, w) - groupOf(s.lo, centre, w) + 1;
}
}  // namespace

std::array<int, kScaleKeys> tunedKeys(const std::vector<SfZone>& zones,
                                      const std::array<int, kScaleKeys>& keyZone, int samples) {
  std::array<int, kScaleKeys> tuned;
  tuned.fill(-1);
  std::map<int, Span> spans;  // of the scale-tuned zones
  std::set<int> plain;        // zones tuned by semitones: one sample each
  for (int key = 0; key < kScaleKeys; key++) {
    int zi = keyZone[key];
    if (zi < 0) continue;
    const SfZone& z = zones[zi];
    if (!scaleTuned(z)) {
      plain.insert(zi);
      tuned[key] = (std::max(z.keyLo, 0) + std::min(z.keyHi, kScaleKeys - 1)) / 2;
      continue;
    }
    Span& s = spans[zi];
    s.lo = std::min(s.lo, key);
    s.hi = std::max(s.hi, key);
  }
  // The samples left after the plain zones' go to the scale-tuned zones by their keys.
  int budget = std::max<int>(samples - static_cast<int>(plain.size()), 1);
  int keys = 0;
  for (const auto& [zi, s] : spans) keys += s.keys();
  for (const auto& [zi, s] : spans) {
    const SfZone& z = zones[zi];
    int share = std::max(1, budget * s.keys() / std::max(keys, 1));
    int centre = std::clamp(60, std::max(z.keyLo, s.lo), std::min(z.keyHi, s.hi));
    int w = 1;
    while (groupCount(s, centre, w) > share) w += 2;
    for (int key = s.lo; key <= s.hi; key++) {
      if (keyZone[key] != zi) continue;
      tuned[key] = std::clamp(centre + groupOf(key, centre, w) * w, s.lo, s.hi);
    }
  }
  return tuned;
}
