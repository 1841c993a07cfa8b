// Layers of other loops or pitches rendered into one sample: a common period of their loops
// where one is near, else a crossfaded loop that plays on without a click or a dip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument_build.h"
#include "layer_mix.h"
#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"

namespace {
constexpr uint16_t kSampleIdGen = 53, kInstGen = 41, kModesGen = 54, kCoarseGen = 51,
                   kFineGen = 52;

FxSample looped(double period, uint32_t loopStart, uint32_t loopEnd, double amplitude) {
  FxSample s;
  s.data = fxSine(period, loopEnd + 100, amplitude);
  s.loopStart = loopStart;
  s.loopEnd = loopEnd;
  return s;
}

// Two looped layers over every key: the second tuned by `coarse` semitones and `fine` cents.
FxBank twoLoops(const FxSample& a, const FxSample& b, int coarse, int fine = 0) {
  FxBank bank;
  bank.samples = {a, b};
  bank.instruments = {FxInstrument{
      "i", {{{kModesGen, 1}, {kSampleIdGen, 0}},
            {{kCoarseGen, uint16_t(coarse)}, {kFineGen, uint16_t(fine)}, {kModesGen, 1},
             {kSampleIdGen, 1}}}}};
  bank.presets = {FxPreset{"p", 0, 0, {{{kInstGen, 0}}}}};
  return bank;
}

// The amplitude of the frequency hz in x from frame `from` on, over n frames.
double amplitudeAt(const std::vector<float>& x, double hz, std::size_t from, std::size_t n) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; i++) {
    double a = 2 * M_PI * hz * double(i) / kRenderRate;
    re += x[from + i] * std::cos(a);
    im += x[from + i] * std::sin(a);
  }
  return 2 * std::hypot(re, im) / double(n);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t n) {
  double sum = 0;
  for (std::size_t i = from; i < from + n; i++) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(n));
}
}  // namespace

// Loops of 100 and 150 frames repeat together after 300: that is the mix's loop, and it holds
// both layers at their level.
TEST(Sf2LayerMix, LoopsWithACommonPeriodLoopOverIt) {
  SoundFont bank(memorySource(
      buildSf2(twoLoops(looped(50, 1000, 1100, 8000), looped(75, 1050, 1200, 8000), 0))));
  MelodicResult m = buildMelodic(bank, bank.presets()[0], 100, 32);
  ASSERT_EQ(m.inst.samples.size(), 1u);
  const XiSample& s = m.inst.samples[0];
  EXPECT_TRUE(s.loop);
  EXPECT_EQ(s.loopLength, 300u);
  EXPECT_GE(s.loopStart, 1050u) << "the loop starts once both layers are in theirs";
  EXPECT_TRUE(m.lostLayerKeys.empty());
}

// A layer a fifth and 13 cents up with a loop of its own (two periods of 50.5 frames against two
// of 50: they meet again within half a frame only after 93 turns): rendered, the
// note plays on through many turns of the crossfaded loop with no jump larger than the waves'
// own steps and its level steady within 1 dB, at the summed level of the layers.
TEST(Sf2LayerMix, ALongCommonPeriodPlaysOnSeamlessly) {
  ScratchDir dir;
  writeFileBytes(dir.file("l.sf2"), buildSf2(twoLoops(looped(50, 1000, 1100, 8000),
                                                      looped(50.5, 1000, 1101, 8000),
                                                      7, 13)));
  std::string cmd = std::string("'") + SF2XI_TOOL + "' -q --programs 0 --headroom 0 '" +
                    dir.file("l.sf2") + "' '" + dir.file("gm") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<float> x = xiRender(dir.file("gm/gm000.xi"), 60, 4);
  ASSERT_GE(x.size(), std::size_t(kRenderRate * 4));
  const std::size_t window = kRenderRate / 50;
  double lo = 1e9, hi = 0, firstStep = 0, step = 0;
  for (std::size_t at = kRenderRate / 2; at + window <= x.size(); at += window / 2) {
    double level = rms(x, at, window);
    lo = std::min(lo, level);
    hi = std::max(hi, level);
  }
  for (std::size_t i = 1; i + 1 < x.size(); i++) {
    double& largest = i < kRenderRate / 4 ? firstStep : step;
    largest = std::max(largest, double(std::fabs(x[i + 1] - 2 * x[i] + x[i - 1])));
  }
  EXPECT_LT(20 * std::log10(hi / lo), 1.0) << "a steady level through the loop's turns";
  EXPECT_LT(step, 1.3 * firstStep) << "no click where the loop turns";
  // Both layers sound, 441 Hz and a fifth above 436.6 Hz, alike, at the start and seconds on.
  const double fifth = 441.0 * 100 / 101 * std::pow(2.0, 7.13 / 12.0);
  for (std::size_t at : {std::size_t(kRenderRate / 10), std::size_t(3 * kRenderRate)}) {
    // Over 0.1 s, so that the few cents the XI is tuned off count for nothing.
    double db = 20 * std::log10(amplitudeAt(x, fifth, at, 4410) / amplitudeAt(x, 441, at, 4410));
    EXPECT_NEAR(db, 0, 1.5) << "the fifth against the key's tone, frame " << at;
  }
  // Two sines of the same amplitude, a fifth apart: twice the power of the first alone.
  FxBank one = twoLoops(looped(50, 1000, 1100, 8000), looped(50, 1000, 1100, 8000), 0);
  one.instruments[0].zones.pop_back();
  writeFileBytes(dir.file("one.sf2"), buildSf2(one));
  cmd = std::string("'") + SF2XI_TOOL + "' -q --programs 0 --headroom 0 '" + dir.file("one.sf2") +
        "' '" + dir.file("one") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<float> single = xiRender(dir.file("one/gm000.xi"), 60, 2);
  ASSERT_GE(single.size(), std::size_t(kRenderRate));
  EXPECT_NEAR(20 * std::log10(rms(x, kRenderRate, kRenderRate) / rms(single, kRenderRate / 2,
                                                                        kRenderRate / 2)),
              3.0, 1.0);
}

// Where no common period comes within the longest loop allowed, the loop is whole turns of the
// first voice's, at least minLoop long, its end crossfaded into what leads to its start: played
// round and round it steps no further than the waves themselves and keeps its level.
TEST(Sf2LayerMix, WithoutACommonPeriodTheLoopIsCrossfaded) {
  auto sine = [](double period, std::size_t frames) {
    std::vector<double> x(frames);
    for (std::size_t i = 0; i < frames; i++) x[i] = std::sin(2 * M_PI * double(i) / period);
    return x;
  };
  MixVoice a{sine(50, 1100), true, 1000, 1100, 1, {}};
  MixVoice b{sine(50.5, 1101), true, 1000, 1101, std::pow(2.0, 7.13 / 12), {}};
  LayerMix m = mixLayers({a, b}, 2000, 150, 200);
  ASSERT_FALSE(m.data.empty());
  ASSERT_TRUE(m.loop);
  EXPECT_EQ(m.loopLength, 2000u) << "20 turns of the first voice's loop";
  EXPECT_GE(m.loopStart, 1000u);
  EXPECT_EQ(m.data.size(), m.loopStart + m.loopLength);
  std::vector<double> played(m.data.begin(), m.data.end());
  for (int turn = 0; turn < 3; turn++) {
    played.insert(played.end(), m.data.begin() + std::ptrdiff_t(m.loopStart), m.data.end());
  }
  double before = 0, after = 0, lo = 1e9, hi = 0;
  // A click shows in the second difference: smooth waves keep it small.
  for (std::size_t i = 1; i + 1 < played.size(); i++) {
    double& largest = i < m.loopStart ? before : after;
    largest = std::max(largest, std::fabs(played[i + 1] - 2 * played[i] + played[i - 1]));
  }
  for (std::size_t at = m.loopStart; at + 400 <= played.size(); at += 200) {
    double sum = 0;
    for (std::size_t i = at; i < at + 400; i++) sum += played[i] * played[i];
    lo = std::min(lo, sum);
    hi = std::max(hi, sum);
  }
  // (An equal-power fade raises the correlated part of the two ends by up to 3 dB; without the
  // fade this loop turns with a second difference six times the waves'.)
  EXPECT_LT(after, 1.5 * before) << "no step where the loop turns";
  EXPECT_LT(10 * std::log10(hi / lo), 3.0) << "the crossfade keeps the level";
}
