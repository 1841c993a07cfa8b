/*
 * Rescales an XI header's envelope ticks and fadeout in place, leaving the point values and all
 * other fields alone.
 */
#include "xm/envelope_scale.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMaxPoints = 12;
constexpr long kMaxFadeout = 0xFFF;

void scalePoints(uint8_t* points, int count, double factor) {
  long previous = -1;
  for (int i = 0; i < std::min(count, kMaxPoints); ++i) {
    uint8_t* p = points + 4 * i;
    long tick = std::lround(get16le(p) * factor);
    // Ticks that round together are pushed one apart, up to the 16-bit limit: 0, 1, 2 at factor
    // 0.25 stay 0, 1, 2.
    tick = std::clamp(std::max(tick, previous + 1), 0L, 0xFFFFL);
    put16le(p, static_cast<uint16_t>(tick));
    previous = tick;
  }
}
}  // namespace

void scaleEnvelopes(XiHeader& xi, double factor) {
  // Written as a negation so that a NaN factor returns here too.
  if (!(factor > 0) || factor == 1.0) return;
  scalePoints(xi.bytes + XiHeader::kVolEnv, xi.bytes[XiHeader::kVolPoints], factor);
  scalePoints(xi.bytes + XiHeader::kPanEnv, xi.bytes[XiHeader::kPanPoints], factor);
  uint16_t fadeout = get16le(xi.bytes + XiHeader::kFadeout);
  // At the largest fadeout a player takes the set meant a fade at least that fast: it stays.
  if (fadeout == 0 || fadeout >= kMaxFadeout) return;
  long scaled = std::clamp(std::lround(fadeout / factor), 1L, kMaxFadeout);
  put16le(xi.bytes + XiHeader::kFadeout, static_cast<uint16_t>(scaled));
}
