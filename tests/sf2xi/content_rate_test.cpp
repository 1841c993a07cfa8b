// Samples stored at the rate their content needs, heard: a looped and a one-shot tone whose
// content ends far below the bank's Nyquist frequency, rendered as the bank's rate stores them
// and as resampled, with the same pitch, level and an unbroken loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content_rate.h"
#include "instrument_build.h"
#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "xi_writer.h"

namespace {
constexpr uint16_t kKeyRangeGen = 43, kSampleIdGen = 53, kModesGen = 54, kInstGen = 41;
constexpr int kKey = 69;
constexpr double kPeriod = 100;  // frames at 44.1 kHz: 441 Hz, its harmonics up to 1323 Hz

// A tone of three harmonics at 44.1 kHz rooted at the key, played from key 48 up: it swells in
// over 2000 frames and then holds (looped over ten periods from frame 3000), or dies away (a one-shot).
FxBank toneBank(bool looped) {
  FxSample s;
  s.rate = 44100;
  s.root = kKey;
  s.data.resize(looped ? 4000 : 44100);
  for (std::size_t i = 0; i < s.data.size(); i++) {
    double t = 2 * M_PI * static_cast<double>(i) / kPeriod;
    double level = looped ? std::min(1.0, i / 2000.0) : std::exp(-3.0 * i / 44100.0);
    s.data[i] = static_cast<int16_t>(
        std::lround(12000 * level *
                    (std::sin(t) + 0.5 * std::sin(2 * t) + 0.25 * std::sin(3 * t))));
  }
  FxBank b;
  FxZone zone = {{kKeyRangeGen, fxRange(48, 95)}, {kSampleIdGen, 0}};
  if (looped) {
    s.loopStart = 3000;
    s.loopEnd = 4000;
    zone.insert(zone.begin() + 1, {kModesGen, 1});
  }
  b.samples = {s};
  b.instruments = {FxInstrument{"tone", {zone}}};
  b.presets = {FxPreset{"Tone", 0, 0, {{{kInstGen, 0}}}}};
  return b;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; i++) sum += double(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double peak(const std::vector<float>& x) {
  double p = 0;
  for (float v : x) p = std::max(p, double(std::fabs(v)));
  return p;
}

// The largest difference of x from a quarter second on from itself one period later.
double worstRepeat(const std::vector<float>& x, double period) {
  auto whole = static_cast<std::size_t>(period);
  double frac = period - static_cast<double>(whole), worst = 0;
  for (std::size_t i = kRenderRate / 4; i + whole + 1 < x.size(); i++) {
    double later = x[i + whole] * (1 - frac) + x[i + whole + 1] * frac;
    worst = std::max(worst, std::fabs(x[i] - later));
  }
  return worst;
}
}  // namespace

TEST(Sf2ContentRate, ResampledNotesKeepPitchLevelAndAnUnbrokenLoop) {
  for (bool looped : {true, false}) {
    SCOPED_TRACE(looped ? "looped" : "one-shot");
    SoundFont bank(memorySource(buildSf2(toneBank(looped))));
    Voicing kept, lowered;
    lowered.contentRate = true;
    const SfPreset& preset = *bank.findPreset(0, 0);
    XiInstrument a = buildMelodic(bank, preset, 100, 32, kept).inst;
    XiInstrument b = buildMelodic(bank, preset, 100, 32, lowered).inst;
    ASSERT_EQ(b.samples.size(), 1u);
    // Content up to 0.06 of the Nyquist frequency: the rate comes down by at least two octaves.
    EXPECT_LT(b.samples[0].pcm.size() * 4, a.samples[0].pcm.size() + 4);
    EXPECT_LE(b.samples[0].relative, a.samples[0].relative - 24);
    ScratchDir dir;
    ASSERT_TRUE(writeXi(dir.file("a.xi"), a));
    ASSERT_TRUE(writeXi(dir.file("b.xi"), b));
    std::vector<float> x = xiRender(dir.file("a.xi"), kKey, 2);
    std::vector<float> y = xiRender(dir.file("b.xi"), kKey, 2);
    ASSERT_EQ(x.size(), y.size());
    // The pitch over 40 periods, each render against itself.
    const std::size_t from = kRenderRate / 4, n = 8192;
    double periods = 40 * kPeriod;
    double lagA = bestLag(x, from, n, int(periods) - 40, int(periods) + 40);
    double lagB = bestLag(y, from, n, int(periods) - 40, int(periods) + 40);
    EXPECT_LT(std::fabs(1200 * std::log2(lagA / lagB)), 1.0) << lagA << " " << lagB;
    for (std::size_t at : {from, std::size_t(kRenderRate * 6 / 10)}) {
      double db = 20 * std::log10(rms(y, at, at + n) / rms(x, at, at + n));
      EXPECT_LT(std::fabs(db), 0.5) << "at frame " << at;
    }
    if (!looped) continue;
    // Once the loop plays, the render repeats itself period by period: a click where the loop
    // starts again would stand out of the difference (a loop one frame off gives 20% of the
    // peak, where the bank's own loop gives 0.1%).
    EXPECT_LT(worstRepeat(y, lagB / 40), 0.005 * peak(x)) << worstRepeat(x, lagA / 40);
  }
}
