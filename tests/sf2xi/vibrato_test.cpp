// The vibrato LFO carried as the XI's auto-vibrato, heard against FluidSynth: a looped sine with
// a vibrato, rendered by both, and the rate and depth of the pitch modulation compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "instrument_build.h"
#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "xi_writer.h"

namespace {
constexpr uint16_t kSampleIdGen = 53, kModesGen = 54, kInstGen = 41;
// (to pitch, delay, frequency) of the vibrato LFO and of the modulation LFO
constexpr uint16_t kVibLfo[] = {6, 23, 24}, kModLfo[] = {5, 21, 22};

// How the pitch of a sine render moves from `from` seconds on: the frequency of each period
// between upward zero crossings, in cents from their median, at the period's middle.
struct PitchTrack {
  std::vector<double> seconds, cents;
};
PitchTrack pitchTrack(const std::vector<float>& x, double from) {
  std::vector<double> crossings;
  for (std::size_t i = static_cast<std::size_t>(from * kRenderRate); i + 1 < x.size(); i++) {
    if (x[i] < 0 && x[i + 1] >= 0) crossings.push_back(i + x[i] / (x[i] - x[i + 1]));
  }
  PitchTrack t;
  for (std::size_t i = 1; i < crossings.size(); i++) {
    t.seconds.push_back((crossings[i] + crossings[i - 1]) / 2 / kRenderRate);
    t.cents.push_back(1200 * std::log2(kRenderRate / (crossings[i] - crossings[i - 1])));
  }
  std::vector<double> sorted = t.cents;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  for (double& c : t.cents) c -= median;
  return t;
}

// The modulation's rate (the strongest between 1 and 12 Hz) and depth (half the span between
// its 5th and 95th percentiles, in cents).
struct Modulation {
  double hz = 0, cents = 0;
};
Modulation modulationOf(const PitchTrack& t) {
  Modulation m;
  double best = -1;
  for (double hz = 1; hz <= 12; hz += 0.01) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < t.cents.size(); i++) {
      sum += t.cents[i] * std::polar(1.0, -2 * M_PI * hz * t.seconds[i]);
    }
    if (std::abs(sum) > best) {
      best = std::abs(sum);
      m.hz = hz;
    }
  }
  std::vector<double> sorted = t.cents;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    m.cents = (sorted[sorted.size() * 95 / 100] - sorted[sorted.size() * 5 / 100]) / 2;
  }
  return m;
}

// A looped sine of 441 Hz (root 69) with the generators of one LFO.
FxBank vibratoBank(const uint16_t* lfo, int toPitch, int freq, int delay) {
  FxBank b;
  FxSample s;
  s.rate = 44100;
  s.root = 69;
  s.data = fxSine(100, 44100, 12000);
  s.loopStart = 1000;
  s.loopEnd = 44000;
  b.samples = {s};
  b.instruments = {FxInstrument{"vib",
                                {{{lfo[0], uint16_t(toPitch)},
                                  {lfo[1], uint16_t(delay)},
                                  {lfo[2], uint16_t(freq)},
                                  {kModesGen, 1},
                                  {kSampleIdGen, 0}}}}};
  b.presets = {FxPreset{"Vibrato", 0, 0, {{{kInstGen, 0}}}}};
  return b;
}
}  // namespace

// The rate within half a step of the XI's (1/256 cycle a tick) and the depth within 2.5 cents
// of FluidSynth's, once the LFO runs; an LFO deeper than the XI holds plays its deepest (15/64
// semitone); a delayed LFO's delay is a sweep, shallow over the first 0.3 s.
TEST(Sf2xiVibrato, AutoVibratoMatchesFluidSynthsLfo) {
  if (!fluidSynthInstalled()) GTEST_SKIP() << "fluidsynth is not installed";
  constexpr double kTickRate = 50;  // the XM around the XI plays at 125 BPM
  constexpr double kDeepest = 15 * 100.0 / 64;
  struct Case {
    const char* name;
    const uint16_t* lfo;
    int toPitch, freq, delay;  // cents, absolute cents, timecents
  } cases[] = {
      {"20 cents at 5 Hz", kVibLfo, 20, -851, -12000},
      {"10 cents at 3 Hz", kVibLfo, 10, -1736, -12000},
      {"20 cents at 8.2 Hz (the default rate)", kVibLfo, 20, 0, -12000},
      {"50 cents at 5 Hz", kVibLfo, 50, -851, -12000},
      {"20 cents at 5 Hz after 0.5 s", kVibLfo, 20, -851, -1200},
      {"the modulation LFO, 10 cents at 6 Hz", kModLfo, 10, -535, -12000},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    writeFileBytes(dir.file("v.sf2"), buildSf2(vibratoBank(c.lfo, c.toPitch, c.freq, c.delay)));
    SoundFont bank(dir.file("v.sf2"));
    MelodicResult m = buildMelodic(bank, *bank.findPreset(0, 0), 100, kTickRate);
    writeFileBytes(dir.file("v.xi"), encodeXi(m.inst));
    std::vector<float> fluid = fluidRender(dir, dir.file("v.sf2"), noteMidi(0, 69));
    std::vector<float> ours = xiRender(dir.file("v.xi"), 69, 1.6);
    ASSERT_GE(fluid.size(), ours.size()) << c.name;
    fluid.resize(ours.size());
    Modulation f = modulationOf(pitchTrack(fluid, 0.6));
    Modulation o = modulationOf(pitchTrack(ours, 0.6));
    std::printf("%s: FluidSynth %.2f Hz %.1f cents, XI %.2f Hz %.1f cents\n", c.name, f.hz,
                f.cents, o.hz, o.cents);
    EXPECT_NEAR(o.hz, f.hz, 0.5 * kTickRate / 256 + 0.05) << c.name;
    EXPECT_NEAR(o.cents, std::min(f.cents, kDeepest * 0.95), 2.5) << c.name;
    if (c.delay > -12000) {
      std::vector<float> start(ours.begin(), ours.begin() + kRenderRate * 3 / 10);
      EXPECT_LT(modulationOf(pitchTrack(start, 0)).cents, 0.6 * o.cents) << c.name;
    }
  }
}
