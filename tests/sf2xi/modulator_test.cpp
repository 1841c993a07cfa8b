// SoundFont modulators: the defaults, an instrument zone's over them and a preset zone's added,
// held at their value for the note a sample is built for; rendered, a filter or level that a
// modulator sets plays as FluidSynth plays it, and a controller's modulator is said.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"

namespace {
constexpr uint16_t kVelocity = 0x0002, kKey = 0x0003, kModWheelDown = 0x0181;
constexpr uint16_t kVelocityConcaveDown = 0x0502;  // the default velocity-to-attenuation source
constexpr uint16_t kVelocityDown = 0x0102, kVelocitySwitch = 0x0C02;
constexpr uint16_t kCutoff = 8, kAttenuation = 48, kCoarse = 51, kFine = 52, kVibrato = 6;

FxSample loopedSine() {
  FxSample s;
  s.data = fxSine(50, 4000);
  s.loopStart = 1000;
  s.loopEnd = 1100;
  return s;
}

// One preset over one instrument whose zone (keys lo..hi) and global zone have the modulators
// given, as has the preset's zone and global zone.
FxBank modulatedBank(const std::vector<FxMod>& zone, const std::vector<FxMod>& global,
                     const std::vector<FxMod>& presetZone, const std::vector<FxMod>& presetGlobal,
                     int lo = 60, int hi = 60) {
  FxBank b;
  b.samples = {loopedSine()};
  FxInstrument inst{"i", {{{54, 1}}, {{43, fxRange(lo, hi)}, {54, 1}, {53, 0}}}, {global, zone}};
  b.instruments = {inst};
  b.presets = {FxPreset{"p", 0, 0, {{}, {{41, 0}}}, {presetGlobal, presetZone}}};
  return b;
}
}  // namespace

TEST(Sf2Modulators, MergedAsAPlayerMergesThemAndHeldForTheNote) {
  struct Case {
    const char* name;
    std::vector<FxMod> zone, global, presetZone, presetGlobal;
    int lo, hi, gen, expected;
  } cases[] = {
      {"an instrument zone's own", {{kVelocity, kCutoff, -1280}}, {}, {}, {}, 60, 60, kCutoff,
       13500 - 1000},
      {"a preset zone's adds to the instrument's", {{kVelocity, kCutoff, -1280}}, {},
       {{kVelocity, kCutoff, -1280}}, {}, 60, 60, kCutoff, 13500 - 2000},
      {"a zone's replaces its global zone's", {{kVelocity, kCutoff, -640}},
       {{kVelocity, kCutoff, -1280}}, {}, {}, 60, 60, kCutoff, 13500 - 500},
      {"a preset's global zone adds too", {}, {}, {}, {{kVelocity, kCutoff, -1280}}, 60, 60,
       kCutoff, 13500 - 1000},
      {"the key is the zone's key nearest middle C", {{kKey, kFine, 128}}, {}, {}, {}, 72, 84,
       kFine, 72},
      {"coarse tune counts in semitones", {{kVelocity, kCoarse, 1}}, {}, {}, {}, 60, 60, kFine,
       78},
      {"attenuation counts in full (players apply 0.4 of the generator)",
       {{kKey, kAttenuation, 256}}, {}, {}, {}, 64, 64, kAttenuation, 320},
      {"the mod wheel at its reset value", {{kModWheelDown, kAttenuation, 200}}, {}, {}, {}, 60,
       60, kAttenuation, 500},
      {"vibrato depth", {{kVelocity, kVibrato, 64}}, {}, {}, {}, 60, 60, kVibrato, 50},
      {"velocity to cutoff as the default modulator has none",
       {{kVelocityDown, kCutoff, -2400, kVelocitySwitch}}, {}, {}, {}, 60, 60, kCutoff, 13500},
      {"velocity to attenuation: what a bank's amount adds beyond the converter's",
       {{kVelocityConcaveDown, kAttenuation, 480}}, {}, {}, {}, 60, 60, kAttenuation, -54},
      {"a transform other than linear disables it", {{kVelocity, kCutoff, -1280, 0, 2}}, {}, {},
       {}, 60, 60, kCutoff, 13500},
  };
  for (const Case& c : cases) {
    SoundFont bank(memorySource(
        buildSf2(modulatedBank(c.zone, c.global, c.presetZone, c.presetGlobal, c.lo, c.hi))));
    std::vector<SfZone> zones = bank.zones(bank.presets()[0], 100);
    ASSERT_EQ(zones.size(), 1u) << c.name;
    EXPECT_EQ(zones[0].gen[c.gen], c.expected) << c.name;
  }
}

namespace {
double levelDb(const std::vector<float>& x) {
  const std::size_t from = kRenderRate / 5, to = kRenderRate;
  if (x.size() < to) return -200;
  double sum = 0;
  for (std::size_t i = from; i < to; i++) sum += double(x[i]) * x[i];
  return 10 * std::log10(sum / double(to - from) + 1e-30);
}
}  // namespace

// Program 0 plays the sine as it is, program 1 through a cutoff of 260 Hz that a velocity
// modulator opens to 1.1 kHz, program 2 10 dB down through a mod wheel modulator at the wheel's
// reset value: against program 0, each plays at FluidSynth's level, and the tool says that
// program 2 holds the mod wheel at its reset value.
TEST(Sf2Modulators, FilterAndLevelSetByModulatorsPlayAsFluidSynthPlaysThem) {
  ScratchDir dir;
  FxBank b;
  b.samples = {loopedSine()};
  FxZone zone{{54, 1}, {53, 0}};
  FxZone filtered{{8, 6000}, {54, 1}, {53, 0}};
  b.instruments = {FxInstrument{"plain", {zone}},
                   FxInstrument{"filtered", {filtered}, {{{kVelocity, kCutoff, 3200}}}},
                   FxInstrument{"wheel", {zone}, {{{kModWheelDown, kAttenuation, 100}}}}};
  for (uint16_t p = 0; p < 3; p++) b.presets.push_back(FxPreset{"p", p, 0, {{{41, p}}}});
  writeFileBytes(dir.file("m.sf2"), buildSf2(b));
  std::string cmd = std::string("'") + SF2XI_TOOL + "' --programs 0-2 '" + dir.file("m.sf2") +
                    "' '" + dir.file("gm") + "' >" + dir.file("out.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string out = readFileText(dir.file("out.txt"));
  EXPECT_NE(out.find("gm002.xi   1 samples  modulators held at the controllers' reset values: "
                     "mod wheel -> attenuation"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("gm001.xi   1 samples  modulators"), std::string::npos) << out;
  if (!fluidSynthInstalled()) GTEST_SKIP() << "fluidsynth is not installed";
  double offset = 0;
  for (int p = 0; p < 3; p++) {
    char xi[32];
    std::snprintf(xi, sizeof xi, "gm/gm%03d.xi", p);
    double diff = levelDb(xiRender(dir.file(xi), 60, 1.2)) -
                  levelDb(fluidRender(dir, dir.file("m.sf2"), noteMidi(p, 60)));
    if (p == 0) offset = diff;
    EXPECT_NEAR(diff, offset, 1.0) << "program " << p;
  }
}
