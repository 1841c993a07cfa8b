// The kits of a set share their sounds: each sound is built once, for every kit that plays it,
// and every kit comes out as it does built on its own; and the rounding of sample values that
// stands in for std::lround gives what it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "instrument_build.h"
#include "kit_set.h"
#include "kit_sounds.h"
#include "rounding.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "xi_writer.h"

namespace {
constexpr uint16_t kKeyRangeGen = 43, kSampleIdGen = 53, kModesGen = 54, kInstGen = 41;

// Two kits of one looped tone (three harmonics at 44.1 kHz, far below its Nyquist frequency, so
// that it is stored at a lower rate): kit 0 plays it from key 12 up, kit 8 from key 36 up, so
// the same sound is stored as low as each kit's lowest key allows.
FxBank twoKitBank() {
  FxSample s;
  s.rate = 44100;
  s.root = 69;
  s.data.resize(8000);
  for (std::size_t i = 0; i < s.data.size(); i++) {
    double t = 2 * M_PI * static_cast<double>(i) / 100;
    s.data[i] = static_cast<int16_t>(
        std::lround(12000 * (std::sin(t) + 0.5 * std::sin(2 * t) + 0.25 * std::sin(3 * t))));
  }
  s.loopStart = 4000;
  s.loopEnd = 8000;
  FxBank b;
  b.samples = {s};
  auto zone = [](int lo) { return FxZone{{kKeyRangeGen, fxRange(lo, 40)}, {kModesGen, 1}, {kSampleIdGen, 0}}; };
  b.instruments = {FxInstrument{"low", {zone(12)}}, FxInstrument{"high", {zone(36)}}};
  b.presets = {FxPreset{"Standard", 0, 128, {{{kInstGen, 0}}}},
               FxPreset{"Room", 8, 128, {{{kInstGen, 1}}}}};
  return b;
}
}  // namespace

TEST(Sf2KitSounds, KitsSharingASoundGetWhatEachBuildsAlone) {
  SoundFont bank(memorySource(buildSf2(twoKitBank())));
  KitSetOptions o;
  o.voicing.contentRate = true;
  std::vector<KitEntry> plan = planKitSet(bank, o);
  ASSERT_EQ(plan.size(), 2u);
  KitSounds sounds(o.vel, o.voicing);
  std::vector<KitDraft> drafts;
  for (const KitEntry& kit : plan) {
    ASSERT_LT(kit.sameAs, 0);
    drafts.push_back(draftKit(bank, o, kit.program));
    enterKit(drafts.back(), sounds);
  }
  EXPECT_EQ(sounds.count(), 1u) << "the kits' one sound is built once";
  sounds.buildAll(bank);
  std::vector<XiInstrument> shared;
  for (std::size_t i = 0; i < plan.size(); i++) {
    SCOPED_TRACE(plan[i].program);
    BuiltKit kit = finishKit(drafts[i], sounds, o);
    DrumResult alone =
        buildDrumKit(bank, *bank.findPreset(128, plan[i].program), o.vel, o.tickRate, o.voicing);
    EXPECT_EQ(encodeXi(kit.first.inst), encodeXi(alone.inst));
    shared.push_back(kit.first.inst);
  }
  // The lowest key tells the two apart: kit 0 keeps more of the rate for key 12.
  ASSERT_EQ(shared[0].samples.size(), 2u);
  ASSERT_EQ(shared[1].samples.size(), 2u);
  EXPECT_GT(shared[0].samples[1].pcm.size(), shared[1].samples[1].pcm.size());
}

TEST(Sf2Rounding, RoundsAsTheLibraryDoes) {
  const double halfBelow = std::nextafter(0.5, 0.0);
  const double cases[] = {0.0,        -0.0,       0.5,          -0.5,           1.5,
                          -1.5,       2.5,        -2.5,         halfBelow,      -halfBelow,
                          1 + halfBelow, -1 - halfBelow, 32767.5,   -32768.5,       32767.49999,
                          1e15 + 0.5, -1e15 - 0.5, 4503599627370495.5, 4503599627370496.0,
                          9.2e18,     -9.2e18,    1e-300,       std::nextafter(2.5, 3.0)};
  for (double x : cases) EXPECT_EQ(roundedLong(x), std::lround(x)) << x;
  // And a sweep over the range of sample data, in steps that hit halves and their neighbours.
  for (double x = -40000; x <= 40000; x += 0.125) {
    ASSERT_EQ(roundedLong(x), std::lround(x)) << x;
    ASSERT_EQ(roundedLong(std::nextafter(x, 1e9)), std::lround(std::nextafter(x, 1e9))) << x;
  }
}

namespace {
XiKey keyFromSamples(const XiInstrument& inst) {
  std::vector<XiKey> keys;
  for (const XiSample& s : inst.samples) keys.push_back(xiSampleKeyOf(s));
  return xiKeyOf(inst, keys);
}
}  // namespace

TEST(Sf2KitSounds, AKeyFromSampleKeysTellsApartWhatTheFileBytesDo) {
  XiInstrument base;
  base.name = "kit";
  base.keyMap[40] = 1;
  base.envelope.points = {{0, 64}, {10, 0}};
  XiSample none, drum;
  none.name = "(no drum)";
  drum.name = "drum";
  drum.pcm = {1, 2, 3, 4, 5};
  base.samples = {none, drum};
  struct Case {
    const char* name;
    void (*change)(XiInstrument&);
  };
  const Case cases[] = {
      {"another name", [](XiInstrument& i) { i.name = "other kit"; }},
      {"a loop start the file does not hold", [](XiInstrument& i) { i.samples[1].loopStart = 3; }},
      {"another frame", [](XiInstrument& i) { i.samples[1].pcm[2] = 9; }},
      {"a frame more", [](XiInstrument& i) { i.samples[1].pcm.push_back(0); }},
      {"a frame moved to the other sample",
       [](XiInstrument& i) {
         i.samples[0].pcm = {1};
         i.samples[1].pcm.erase(i.samples[1].pcm.begin());
       }},
      {"another sample name", [](XiInstrument& i) { i.samples[0].name = "(none)"; }},
      {"another key map", [](XiInstrument& i) { i.keyMap[41] = 1; }},
      {"another envelope", [](XiInstrument& i) { i.envelope.points[1].tick = 11; }},
      {"a sample more", [](XiInstrument& i) { i.samples.push_back(XiSample{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XiInstrument changed = base;
    c.change(changed);
    bool sameFile = xiKeyOf(changed) == xiKeyOf(base);
    EXPECT_EQ(keyFromSamples(changed) == keyFromSamples(base), sameFile);
  }
}
