// The pitch a bank sample's data holds, measured from the data itself: banks root some samples
// far from what they hold, or layer a sample tuned a fifth or an octave off the key, and their
// headers cannot tell which layer sounds the note that is played.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sound_font.h"

struct HeldPitch {
  bool measured = false;  // false: the data has no clear period (noise, a click, silence)
  double note = 0;        // the fundamental as a MIDI note, at the data's own rate
  double levelDb = -200;  // the RMS level in dB of full scale (of a sample: its opening)
};

// The fundamental of frames played at rate: the shortest period at which the stretch repeats
// itself nearly as well as at its best (every multiple of the period repeats too), between
// 4 kHz and 25 Hz, refined by a parabola; and the frames' level.
HeldPitch measurePitch(const std::vector<int16_t>& frames, double rate);

// The RMS level of frames in dB of full scale (16 bits).
double levelDbOf(const std::vector<int16_t>& frames);

// Frames [from, from + count) of a sample as a note plays it at the data's rate: a looped
// sample's loop repeated after its end, a one-shot ending with its data.
std::vector<int16_t> playedFrames(const SoundFont& bank, int sample, bool loop, uint32_t from,
                                  uint32_t count);

// The stretch of `frames` frames of a sample that a held note sounds longest, where its pitch
// is measured: for a looped sample a quarter of them before the loop end and the loop repeated
// after it, else the body after the attack (from a quarter of its length).
std::vector<int16_t> heldStretch(const SoundFont& bank, int sample, bool loop, uint32_t frames);

// The pitch is measured over kPitchWindow frames: periods up to half of them (25 Hz at 22 kHz,
// 43 Hz at 44.1 kHz; a lower sample is left unmeasured), and cheap enough for a preset of
// dozens of layered samples.
constexpr uint32_t kPitchWindow = 2048;

// The opening of a note whose level the layers are compared by, in seconds.
constexpr double kOpeningSeconds = 0.5;

// Measured pitches of a bank's samples, each measured when first asked for, with the level of
// the first half second a note plays (the attack and body of a plucked sound are louder than
// the tail it loops). At most kMaxMeasured samples are measured (FluidR3's strings, the most
// layered preset seen, need 34); the rest answer unmeasured, so a bank of hundreds of layered
// samples costs no more.
class SamplePitches {
public:
  static constexpr std::size_t kMaxMeasured = 40;
  explicit SamplePitches(const SoundFont& bank) : bank_(bank) {}
  const HeldPitch& of(int sample, bool loop);

private:
  const SoundFont& bank_;
  std::map<std::pair<int, bool>, HeldPitch> measured_;
};
