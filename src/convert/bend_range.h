// The BendRange extension: registered parameter 0 (controllers 101/100 = 0, data entry 6/38)
// sets a channel's bend range, and the wheel's pitch is reached by slides worked out for the
// speed of the row. Pitches are in 1/64 of a semitone, the unit of the linear period table.
#pragma once

#include <cstdint>

#include "core/conv_settings.h"

constexpr int kUnitsPerSemitone = 64;

class BendRange {
public:
  // Controllers 6, 38, 98 to 101 and 121 of MIDI channel k (1..16); others are ignored.
  void controller(int k, int number, int value);
  // The bend range of channel k in cents (default two semitones).
  int rangeCents(int k) const;
  // The pitch of a wheel position (lsb, msb) on channel k, in 1/64 semitone from the centre.
  int target(int k, int lsb, int msb) const;

private:
  struct Channel {
    uint8_t rpnMsb = 127, rpnLsb = 127;  // 127/127: the null parameter, data entry ignored
    uint8_t semitones = 2, cents = 0;
  };
  Channel channels_[kMidiChannels];
};

// One row's slide: the effect (0 when none is needed), its parameter, and how far it moves the
// pitch by the end of a row of `speed` ticks.
struct Slide {
  int effect;
  int parameter;
  int moved;
};

// The slide that ends the row closest to `delta` units away: portamento (1xx/2xx, 4 units per
// tick after the first, parameter up to 0xFF), fine portamento (E1x/E2x, 4 units once) or
// extra-fine portamento (X1x/X2x, 1 unit once); on equal results the plainer effect.
Slide slideToward(int delta, int speed);
