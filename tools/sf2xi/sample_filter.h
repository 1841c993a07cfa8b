// The static low-pass filter of a SoundFont zone, baked into the sample data since the XM format
// has no filter: FluidSynth's voice filter (a resonant two-pole low-pass) at the note's cutoff.
#pragma once

#include <cstdint>
#include <vector>

#include "sound_font.h"

// The cutoff in Hz at the output and the linear Q of a zone's filter for a note that sounds
// `length` seconds: the initial cutoff and Q, and the modulation envelope's depth to the cutoff
// times its mean level over that time. (FluidSynth's filter does not follow the velocity.)
struct LowPass {
  double hz = 0;
  double q = 0;
};
LowPass zoneLowPass(const SfZone& zone, double length);

// Filters x (played at rate frames per second) through the low-pass at cutoff hz, with the
// gain that resonance takes off. A looped sample keeps a seamless loop: the loop body is taken
// from a pass after the filter has settled on the repeated loop.
void bakeLowPass(std::vector<double>& x, double rate, double hz, double q, bool loop,
                 uint32_t loopStart);
