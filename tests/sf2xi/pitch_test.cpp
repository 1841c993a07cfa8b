// The pitch of our XI instruments against FluidSynth playing the same SoundFont: one note of a
// handful of programs, rendered by both, fundamentals compared in cents; and no XI file of the
// whole set is silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "instrument_build.h"
#include "sound_font.h"
#include "zone_select.h"

namespace fs = std::filesystem;

namespace {
const char* const kBanks[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                              "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

// The fundamental of the stretch from 0.3 s, searched within four semitones of the key's
// equal-tempered frequency, and refined over as many whole periods as fit in 4096 frames while
// the signal still correlates with itself that many periods later (the partials of a piano are
// not quite harmonic, so after a few periods the correlation gives no more than noise).
double fundamental(const std::vector<float>& x, int key) {
  const std::size_t from = kRenderRate * 3 / 10, n = 8192;
  if (x.size() < from + n + 8192) return 0;
  double period = kRenderRate / (440.0 * std::pow(2.0, (key - 69) / 12.0));
  double p1 = bestLag(x, from, n, int(period * 0.79), int(period * 1.26) + 1);
  for (int k = std::max(1, int(4096 / p1)); k >= 1; k--) {
    double r = 0, pk = bestLag(x, from, n, int(k * p1) - 2, int(k * p1) + 2, &r);
    if (r >= 0.9 || k == 1) return kRenderRate * k / pk;
  }
  return 0;
}
// The XI files of a set whose sample data is all zero (none should be: every program of these
// banks sounds).
std::vector<std::string> silentXiFiles(const std::string& set) {
  std::vector<std::string> silent;
  int files = 0;
  for (const auto& e : fs::directory_iterator(set)) {
    if (e.path().extension() != ".xi") continue;
    files++;
    std::vector<uint8_t> xi = readFileBytes(e.path());
    std::size_t data = 298 + 40 * std::size_t(xi.size() >= 298 ? xi[296] | (xi[297] << 8) : 0);
    if (xi.size() <= data ||
        std::all_of(xi.begin() + data, xi.end(), [](uint8_t b) { return b == 0; })) {
      silent.push_back(e.path().filename());
    }
  }
  if (files < 129) silent.push_back("(" + std::to_string(files) + " files, not 129 or more)");
  return silent;
}

// The depth in cents of the pitch envelope of the zone that plays the note: the XM format has
// no pitch envelope, so the note may be off by up to that much besides the 5 cents.
int pitchEnvelopeCents(const SoundFont& bank, int program, int key) {
  constexpr int kGenModEnvToPitch = 7;
  std::vector<SfZone> zones = bank.zones(*bank.findPreset(0, program));
  int zi = chooseZone(bank, zones, key, 100);
  return zi < 0 ? 0 : std::abs(zones[zi].gen[kGenModEnvToPitch]);
}
}  // namespace

// For each bank that is installed (TimGM6mb, FluidR3_GM; a missing one is said and skipped).
TEST(Sf2xiPitch, NotesMatchFluidSynthWithinFiveCents) {
  if (!fluidSynthInstalled()) {
    GTEST_SKIP() << "fluidsynth is not installed";
  }
  int banks = 0;
  for (const char* bank : kBanks) {
    if (!fs::exists(bank)) {
      std::printf("skipped: %s is not installed\n", bank);
      continue;
    }
    banks++;
    SoundFont sf(bank);
    ScratchDir dir;
    std::string cmd =
        std::string("'") + SF2XI_TOOL + "' '" + bank + "' '" + dir.file("gm") + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << bank;
    EXPECT_EQ(silentXiFiles(dir.file("gm")), std::vector<std::string>{}) << bank;
    struct Case {
      int program, key;
    } cases[] = {
        {0, 60},  {0, 72},  {11, 67}, {19, 60}, {24, 52}, {33, 40},  {40, 67},
        {56, 65}, {65, 62}, {71, 55}, {73, 76}, {89, 60}, {104, 62},
    };
    for (const Case& c : cases) {
      char xi[32];
      std::snprintf(xi, sizeof xi, "gm/gm%03d.xi", c.program);
      double fluid = fundamental(fluidRender(dir, bank, noteMidi(c.program, c.key)), c.key);
      double ours = fundamental(xiRender(dir.file(xi), c.key, 2), c.key);
      ASSERT_GT(fluid, 0) << bank << " program " << c.program;
      ASSERT_GT(ours, 0) << bank << " program " << c.program;
      double cents = 1200 * std::log2(ours / fluid);
      int envelope = pitchEnvelopeCents(sf, c.program, c.key);
      std::printf("%s program %3d key %3d: FluidSynth %8.3f Hz, XI %8.3f Hz, %+6.2f cents%s\n",
                  fs::path(bank).filename().c_str(), c.program, c.key, fluid, ours, cents,
                  envelope ? (" (pitch envelope of " + std::to_string(envelope) + " cents)").c_str()
                           : "");
      EXPECT_LE(std::fabs(cents), 5.0 + envelope)
          << bank << " program " << c.program << " key " << c.key;
    }
  }
  if (banks == 0) GTEST_SKIP() << "neither TimGM6mb nor FluidR3_GM is installed";
}

namespace {
// The amplitude of the partial near hz (within 2 %, as the two renders' pitch may differ by a
// few cents) in x over `seconds` from `start` (Goertzel at 1 Hz steps).
double amplitudeAt(const std::vector<float>& x, double hz, double start = 0.3,
                   double seconds = 0.5) {
  const std::size_t from = std::size_t(start * kRenderRate), n = std::size_t(seconds * kRenderRate);
  if (x.size() < from + n) return 0;
  double best = 0;
  for (double f = hz * 0.98; f <= hz * 1.02; f += 1) {
    double w = 2 * M_PI * f / kRenderRate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (std::size_t i = from; i < from + n; i++) {
      double s0 = x[i] + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    best = std::max(best, std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / n);
  }
  return best;
}
}  // namespace

namespace {
// The bank f.sf2 in dir, key 60 for 2 s: FluidSynth's render, and the render of the XI that the
// tool makes of it (empty where the tool fails).
std::pair<std::vector<float>, std::vector<float>> fluidAndXi(const ScratchDir& dir) {
  std::string cmd = std::string("'") + SF2XI_TOOL + "' -q --programs 0 '" + dir.file("f.sf2") +
                    "' '" + dir.file("gm") + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return {fluidRender(dir, dir.file("f.sf2"), noteMidi(0, 60)),
          xiRender(dir.file("gm/gm000.xi"), 60, 2)};
}
}  // namespace

// A zone's low-pass filter, baked into the XI's data, darkens the sound as FluidSynth's filter
// does: a tone at 441 Hz and one at 3528 Hz, a cutoff near 1 kHz (700 Hz at velocity 100), with
// and without resonance.
TEST(Sf2xiFilter, BakedLowPassMatchesFluidSynth) {
  if (!fluidSynthInstalled()) {
    GTEST_SKIP() << "fluidsynth is not installed";
  }
  std::vector<int16_t> low = fxSine(100, 44100, 8000), high = fxSine(12.5, 44100, 8000);
  FxSample s;
  s.rate = 44100;
  s.loopEnd = 44100;
  for (std::size_t i = 0; i < low.size(); i++) s.data.push_back(int16_t(low[i] + high[i]));
  struct Case {
    const char* name;
    uint16_t q;  // centibels of resonance
  } cases[] = {{"no resonance", 0}, {"12 dB resonance", 120}};
  for (const Case& c : cases) {
    ScratchDir dir;
    FxBank b;
    b.samples = {s};
    b.instruments = {FxInstrument{"i", {{{54, 1}, {8, 8324}, {9, c.q}, {53, 0}}}}};
    b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
    writeFileBytes(dir.file("f.sf2"), buildSf2(b));
    auto [fluid, ours] = fluidAndXi(dir);
    ASSERT_FALSE(ours.empty());
    double fluidDb = 20 * std::log10(amplitudeAt(fluid, 3528) / amplitudeAt(fluid, 441));
    double oursDb = 20 * std::log10(amplitudeAt(ours, 3528) / amplitudeAt(ours, 441));
    std::printf("%s: 3528 Hz against 441 Hz: FluidSynth %+.1f dB, XI %+.1f dB\n", c.name, fluidDb,
                oursDb);
    EXPECT_LT(fluidDb, -20) << c.name << ": the filter is on in FluidSynth";
    EXPECT_NEAR(oursDb, fluidDb, 1.5) << c.name;
  }
}

namespace {
// A bank of one looped sample (a 100-frame loop from frame 100) whose filter envelope takes the
// cutoff from 11 kHz down to 700 Hz in 0.4 s: filterFc 7700 cents (700 Hz), modEnvToFilterFc
// +4800, modulation decay 0.4 s to level 0.
std::vector<uint8_t> filterEnvelopeBank(std::vector<int16_t> data) {
  FxSample s;
  s.rate = 44100;
  s.data = std::move(data);
  s.loopStart = 100;
  s.loopEnd = 200;
  FxBank b;
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{54, 1}, {8, 7700}, {11, 4800}, {28, uint16_t(-1586)},
                                       {29, 1000}, {53, 0}}}}};
  b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
  return buildSf2(b);
}
}  // namespace

// A filter envelope (the cutoff from 11 kHz down to 700 Hz in 0.4 s, then held) is baked along
// the note's attack as FluidSynth sweeps it: early in the note the 3528 Hz tone passes, once the
// cutoff has settled it is 20 dB down, in both renders alike. The short loop is unrolled through
// the sweep and stays seamless. A resonant filter above the data's band still takes its gain off.
TEST(Sf2xiFilter, FilterEnvelopeIsBakedAlongTheAttack) {
  if (!fluidSynthInstalled()) {
    GTEST_SKIP() << "fluidsynth is not installed";
  }
  // 441 Hz and 3528 Hz, one period of the lower in the loop
  std::vector<int16_t> low = fxSine(100, 200, 8000), high = fxSine(12.5, 200, 8000), data;
  for (std::size_t i = 0; i < low.size(); i++) data.push_back(int16_t(low[i] + high[i]));
  ScratchDir dir;
  writeFileBytes(dir.file("f.sf2"), filterEnvelopeBank(data));
  auto [fluid, ours] = fluidAndXi(dir);
  ASSERT_FALSE(ours.empty());
  struct Window {
    const char* name;
    double start, seconds;
  } windows[] = {{"attack", 0.01, 0.05}, {"settled", 0.8, 0.5}};
  double fluidDb[2], oursDb[2];
  for (int w = 0; w < 2; w++) {
    auto ratioDb = [&](const std::vector<float>& x) {
      const Window& at = windows[w];
      return 20 * std::log10(amplitudeAt(x, 3528, at.start, at.seconds) /
                             amplitudeAt(x, 441, at.start, at.seconds));
    };
    fluidDb[w] = ratioDb(fluid);
    oursDb[w] = ratioDb(ours);
    std::printf("%s: 3528 Hz against 441 Hz: FluidSynth %+.1f dB, XI %+.1f dB\n",
                windows[w].name, fluidDb[w], oursDb[w]);
    EXPECT_NEAR(oursDb[w], fluidDb[w], 2.0) << windows[w].name;
  }
  EXPECT_GT(fluidDb[0] - fluidDb[1], 15) << "the sweep is audible in FluidSynth";

  SoundFont sf(dir.file("f.sf2"));
  XiInstrument inst = buildMelodic(sf, sf.presets()[0], 100, kDefaultTickRate).inst;
  const XiSample& xi = inst.samples.at(0);
  ASSERT_TRUE(xi.loop);
  EXPECT_EQ(xi.loopLength, 100u);
  EXPECT_GE(xi.loopStart, 0.39 * 44100) << "the loop starts where the cutoff has settled";
  EXPECT_EQ(xi.loopStart + xi.loopLength, xi.pcm.size());
  // Seamless: the frame before the loop's start is the one its end returns from (within 0.1 %
  // of the peak; a seam shows as hundreds).
  EXPECT_NEAR(xi.pcm[xi.loopStart - 1], xi.pcm.back(), 16);

  // 10 dB of resonance at the top of the band: no audible filter, but 5 dB softer.
  SfZone z = sf.zones(sf.presets()[0])[0];
  z.gen[kGenFilterFc] = 13500;
  z.gen[kGenFilterQ] = 100;
  z.gen[11] = 0;
  SampleVariant v = variantOf(sf, z, false, 60);
  std::vector<int16_t> plain = xiSampleOf(sf, v).pcm;
  v.filter = zoneFilter(z, 60, 44100, 1);
  ASSERT_TRUE(v.filter.on);
  std::vector<int16_t> resonant = xiSampleOf(sf, v).pcm;
  auto rms = [](const std::vector<int16_t>& x) {
    double sum = 0;
    for (std::size_t i = 100; i < x.size(); i++) sum += double(x[i]) * x[i];
    return std::sqrt(sum / (x.size() - 100));
  };
  EXPECT_NEAR(20 * std::log10(rms(resonant) / rms(plain)), -5.0, 0.5);
}

// With no sweep asked for (--filter-sweep 0) the filter envelope becomes one cutoff, at its mean
// over the note's first 0.3 s, and the looped sample keeps its own length: 700 Hz raised by 4800
// cents times 0.625 (a decay from 1 to 0 over 0.4 s, averaged over 0.3 s).
TEST(Sf2xiFilter, NoSweepBakesOneFilterAndKeepsTheLength) {
  ScratchDir dir;
  writeFileBytes(dir.file("f.sf2"), filterEnvelopeBank(fxSine(100, 200, 8000)));
  SoundFont sf(dir.file("f.sf2"));
  SfZone z = sf.zones(sf.presets()[0])[0];
  BakedFilter f = zoneFilter(z, 60, 44100, 1, 0);
  ASSERT_TRUE(f.on);
  EXPECT_EQ(f.depthCents, 0);
  EXPECT_EQ(f.settle, 0);
  EXPECT_NEAR(f.cents, 7700 + 4800 * 0.625, 20);

  Voicing once;
  once.filterSweep = 0;
  XiSample xi = buildMelodic(sf, sf.presets()[0], 100, kDefaultTickRate, once).inst.samples.at(0);
  EXPECT_EQ(xi.pcm.size(), 200u);
  EXPECT_EQ(xi.loopStart, 100u);
  EXPECT_EQ(xi.loopLength, 100u);
}
