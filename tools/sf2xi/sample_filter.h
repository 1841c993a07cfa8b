// The low-pass filter of a SoundFont zone, baked into the sample data since the XM format has no
// filter: FluidSynth's voice filter (a resonant two-pole low-pass), at the zone's cutoff and, where
// the modulation envelope moves the cutoff, along that envelope through the note's attack.
#pragma once

#include <cstdint>
#include <vector>

#include "sound_font.h"

// A zone's filter in the terms of the data it is baked into: cutoffs in Hz of the data's own
// frequencies, times in the data's frames (the data plays `speed` times its rate at the key the
// filter is baked for). The cutoff is that of the zone's initialFilterFc, raised by
// modEnvToFilterFc times the modulation envelope's level (0 to 1): delay, a linear attack, hold,
// then a linear decay to the sustain level, as FluidSynth plays it for a held note. (FluidSynth's
// filter does not follow the velocity.)
struct BakedFilter {
  bool on = false;
  double cents = 0;       // initialFilterFc, in cents of 8.176 Hz at the output
  double speed = 1;       // the data's frames played per frame of its rate at the key baked for
  double q = 0;           // linear
  double maxHz = 0;       // the highest cutoff the data can carry (0.45 of its rate)
  double depthCents = 0;  // modEnvToFilterFc
  double delay = 0, attack = 0, hold = 0, decay = 0;  // frames
  double sustain = 0;                                 // the level the decay ends at
  double settle = 0;  // the frame from which the cutoff stays (0 for a static filter)

  // The envelope's level at a frame of the data (it stays where it is from settle on).
  double level(double frame) const;
  // The cutoff in Hz of the data's frequencies at a frame, at most maxHz.
  double hzAt(double frame) const;
  bool operator==(const BakedFilter&) const = default;
};

// The longest attack a filter envelope is baked into, in seconds of the note and in frames of
// the data: beyond it the cutoff stays where it has come to (a slow pad sweep is cut short, and
// memory stays bounded even for a damaged bank's absurd sample rate).
constexpr double kMaxSweepSeconds = 1.0;
constexpr double kMaxSweepFrames = 1 << 20;

// Whether the zones' filters are baked in, and for how much of a note a filter envelope is
// followed. A sweep unrolls a looped sample's attack (small banks' short loops grow several
// times); 0 bakes one filter at the envelope's mean over the note's first 0.3 s instead, and
// every sample keeps its own length.
struct FilterUse {
  bool on = true;
  double sweepSeconds = kMaxSweepSeconds;
  FilterUse(bool bake = true, double sweep = kMaxSweepSeconds) : on(bake), sweepSeconds(sweep) {}
};

// The filter of zone as it sounds at key, baked into data of `rate` frames per second that plays
// at `speed` times that rate there. No filter (on false) where its cutoff never comes below maxHz.
BakedFilter zoneFilter(const SfZone& zone, int key, double rate, double speed,
                       double sweepSeconds = kMaxSweepSeconds);


// Filters x (played at rate frames per second) through f, with the gain that resonance takes off.
// A looped sample keeps a seamless loop: while the cutoff still moves, the loop is unrolled (the
// attack plays through copies of the loop body, filtered along the envelope), and the loop body
// is taken from a pass after the filter has settled on the repeated loop. Returns the loop's
// start in x afterwards (loopStart, or later where the attack was unrolled); the loop keeps its
// length and ends at the end of x.
uint32_t bakeLowPass(std::vector<double>& x, double rate, const BakedFilter& f, bool loop,
                     uint32_t loopStart);
