// Samples stored at the rate their content needs: once the low-pass filter is baked in, many
// samples hold nothing in the upper part of their band, and a lower rate keeps what they hold in
// fewer frames. The relative note and finetune are lowered to match, so that every key plays
// at the same pitch.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "xi_writer.h"

// Where a sample's content ends, as a share of its Nyquist frequency (0 to 1): the lowest
// frequency above which less than lostDb of its power lies (the power spectrum of the data,
// averaged over windows spread along it). 1 for data shorter than a window.
constexpr double kLostDb = 50;
double contentEdge(const std::vector<int16_t>& pcm, double lostDb = kLostDb);
double contentEdge(const std::vector<double>& x, double lostDb = kLostDb);

// The content edge lies at most at this share of the new Nyquist frequency. The resampler keeps
// the band flat up to 0.913 of it, but players interpolate between frames, and their
// interpolation dulls what lies near the Nyquist frequency (libopenmpt's 8-tap filter takes
// 0.7 dB off a partial at 0.8 of it; linear interpolation 2.6 dB at 0.6).
constexpr double kEdgeShare = 0.6;
// A sample is resampled only where that saves at least this share of its frames.
constexpr double kLeastSaving = 0.2;
// Rates are lowered by whole steps of the pitch grid the relative note and finetune give in
// every tracker (1/16 semitone), so that the pitch stays exact; a loop must also come out a
// whole number of frames, within this many cents (over up to kMaxLoopRounds rounds of it).
constexpr double kLoopCents = 0.5;
constexpr int kMaxLoopRounds = 8;

// How a sample is stored anew: `steps` 1/16 semitones lower, its frames `ratio` times as many
// (a loop of `rounds` rounds of the old one).
struct RateChange {
  int steps = 0;  // 0: kept as it is
  double ratio = 1;
  int rounds = 1;
};

// The change for a sample whose content ends at `edge` (a share of its Nyquist frequency):
// the lowest rate that keeps the content within kEdgeShare of the new Nyquist frequency, saves
// kLeastSaving of the frames and keeps the lowest key that plays the sample at a note trackers
// play (key + relative from 0 on).
RateChange chooseRate(const XiSample& s, double edge, int lowestKey);

// Resamples s (libsoxr, high quality) by the change: a looped sample's loop is resampled as the
// repeated loop it plays, so that it stays seamless, and begins where the resampled attack has
// run into it.
void applyRate(XiSample& s, const RateChange& c);

// Every sample of the instrument at the rate its content needs, as low as the lowest key that
// plays it allows: the lowest of the keys `covered` marks (those the bank's zones play), else of
// all keys that map to it.
using KeyMap = decltype(XiInstrument::keyMap);
using KeySet = std::array<bool, std::tuple_size_v<KeyMap>>;
void storeAtContentRate(XiInstrument& inst, const KeySet& covered);
// The key that sample must still play at a lower rate: the lowest key `covered` marks that maps
// to it, else the lowest key that does (0 for a sample no key plays).
int lowestKeyOf(const KeyMap& keyMap, const KeySet& covered, std::size_t sample);
// The keys a kit's sounds are played at: those its key map gives a sample (0 plays none).
KeySet kitKeys(const KeyMap& keyMap);
