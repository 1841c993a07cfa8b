/*
 * Tracks each channel's bend range from its controllers, turns wheel positions into pitch offsets,
 * and picks the slide that best covers a distance in one row. controller sets the state that
 * target reads through rangeCents; slideToward keeps none.
 */
#include "convert/bend_range.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "xm/xm_records.h"

namespace {
constexpr int kFineUp = 0x10, kFineDown = 0x20;  // high nibble of E1x/E2x and X1x/X2x

// Controller numbers of the registered and non-registered parameters.
constexpr int kDataMsb = 6, kDataLsb = 38, kNrpnLsb = 98, kNrpnMsb = 99, kRpnLsb = 100,
              kRpnMsb = 101, kResetAll = 121;
}  // namespace

void BendRange::controller(int k, int number, int value) {
  if (k < 1 || k > kMidiChannels) return;
  Channel& c = channels_[k - 1];
  auto v = static_cast<uint8_t>(value & 0x7F);
  switch (number) {
    case kRpnMsb: c.rpnMsb = v; break;
    case kRpnLsb: c.rpnLsb = v; break;
    // Selecting a non-registered parameter, or resetting all controllers, leaves no registered
    // parameter selected.
    case kNrpnMsb: case kNrpnLsb: case kResetAll: c.rpnMsb = c.rpnLsb = 127; break;
    case kDataMsb:
      if (c.rpnMsb == 0 && c.rpnLsb == 0) c.semitones = v;
      break;
    case kDataLsb:
      if (c.rpnMsb == 0 && c.rpnLsb == 0) c.cents = v;
      break;
    default: break;
  }
}

int BendRange::rangeCents(int k) const {
  const Channel& c = channels_[k - 1];
  // Cents stop at 99, so 2 semitones with a data byte of 127 give 299.
  return c.semitones * 100 + std::min<int>(c.cents, 99);
}

int BendRange::target(int k, int lsb, int msb) const {
  // The centre, 64 * 128, becomes 0. With the default range, msb 96 and lsb 0 give 4096, half the
  // range, which is 64 units or one semitone.
  int position = (msb & 0x7F) * 128 + (lsb & 0x7F) - 8192;
  double units = position / 8192.0 * rangeCents(k) / 100.0 * kUnitsPerSemitone;
  return static_cast<int>(std::lround(units));
}

Slide slideToward(int delta, int speed) {
  int size = std::abs(delta);
  bool up = delta > 0;
  Slide best{0, 0, 0};
  if (size == 0) return best;
  auto consider = [&](Slide s) {
    // The strict comparison lets the earlier candidate win a tie, and a slide must come closer
    // than not moving at all.
    if (s.moved > 0 && std::abs(size - s.moved) < std::abs(size - best.moved)) best = s;
  };
  int slideTicks = std::max(speed, 1) - 1;
  if (slideTicks > 0) {
    // For 100 units at speed 6, five ticks slide, so xx is 100 / 20 = 5 and the distance is met
    // exactly.
    int xx = std::clamp<int>(static_cast<int>(std::lround(size / (4.0 * slideTicks))), 1, 0xFF);
    consider({up ? kPortaUp : kPortaDown, xx, 4 * xx * slideTicks});
  }
  int fine = std::clamp<int>(static_cast<int>(std::lround(size / 4.0)), 1, 15);
  consider({kExtendedEffect, (up ? kFineUp : kFineDown) | fine, 4 * fine});
  int extra = std::clamp<int>(size, 1, 15);
  consider({kExtraFinePorta, (up ? kFineUp : kFineDown) | extra, extra});
  // Candidates were compared by size alone; the direction is put back here.
  if (!up) best.moved = -best.moved;
  return best;
}
