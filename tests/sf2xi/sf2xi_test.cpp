// The parts of tolvan-sf2xi on small banks built in the test: zone choice, pitch, loops,
// attenuation, sample limit, envelopes, the drum kit, the XI bytes and the program list.
#include <gtest/gtest.h>

#include <cmath>

#include "drum_kit.h"
#include "envelope.h"
#include "instrument_build.h"
#include "program_list.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "xi_writer.h"
#include "zone_select.h"

namespace {
constexpr uint16_t kSampleIdGen = 53, kKeyRangeGen = 43, kVelRangeGen = 44, kInstGen = 41;

// Instrument 0: keys 0-59 in two velocity layers (samples 3 and 4), keys 60-127 a stereo pair
// listed right channel first; the global zone loops. Preset 0:0 adds a semitone and 50 cB.
FxBank layeredBank() {
  FxBank b;
  b.samples.resize(5);
  const char* names[] = {"mono", "left", "right", "soft", "loud"};
  for (int i = 0; i < 5; i++) {
    b.samples[i].name = names[i];
    b.samples[i].data = fxSine(50, 4000);
    b.samples[i].root = 69;
    b.samples[i].loopStart = 1000;
    b.samples[i].loopEnd = 1100;
  }
  b.samples[1].type = 4;
  b.samples[1].link = 2;
  b.samples[2].type = 2;
  b.samples[2].link = 1;
  FxInstrument inst;
  inst.zones = {
      {{54, 1}},
      {{kKeyRangeGen, fxRange(0, 59)}, {kVelRangeGen, fxRange(0, 63)}, {kSampleIdGen, 3}},
      {{kKeyRangeGen, fxRange(0, 59)}, {kVelRangeGen, fxRange(64, 127)}, {kSampleIdGen, 4}},
      {{kKeyRangeGen, fxRange(60, 127)}, {kSampleIdGen, 2}},
      {{kKeyRangeGen, fxRange(60, 127)}, {kSampleIdGen, 1}}};
  b.instruments = {inst};
  FxPreset p;
  p.name = "Layered";
  p.zones = {{{51, 1}, {48, 50}, {kInstGen, 0}}};
  b.presets = {p};
  return b;
}

// A bank written to a scratch file and opened.
struct OpenBank {
  ScratchDir dir;
  std::unique_ptr<SoundFont> bank;
  explicit OpenBank(const FxBank& b) {
    writeFileBytes(dir.file("t.sf2"), buildSf2(b));
    bank = std::make_unique<SoundFont>(dir.file("t.sf2"));
  }
};

double semitones(double rate, int root, double cents) {
  return 12 * std::log2(rate / 8363.0) + 48 - root + cents / 100;
}
}  // namespace

TEST(Sf2Zones, PresetAdditionsGlobalZoneAndRanges) {
  OpenBank ob(layeredBank());
  const SfPreset* p = ob.bank->findPreset(0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Layered");
  std::vector<SfZone> zones = ob.bank->zones(*p);
  ASSERT_EQ(zones.size(), 4u);
  EXPECT_EQ(zones[0].keyHi, 59);
  EXPECT_EQ(zones[0].velHi, 63);
  EXPECT_EQ(zones[1].velLo, 64);
  for (const SfZone& z : zones) {
    EXPECT_EQ(z.gen[kGenCoarseTune], 1);
    EXPECT_EQ(z.gen[kGenAttenuation], 50);
    EXPECT_EQ(z.gen[kGenSampleModes], 1) << "the instrument's global zone applies";
  }
}

TEST(Sf2Zones, ChoosesVelocityLayerAndLeftChannel) {
  OpenBank ob(layeredBank());
  std::vector<SfZone> zones = ob.bank->zones(*ob.bank->findPreset(0, 0));
  struct Case {
    int key, vel;
    const char* sample;
  } cases[] = {
      {30, 100, "loud"}, {30, 20, "soft"}, {30, 64, "loud"}, {70, 100, "left"}, {127, 1, "left"}};
  for (const Case& c : cases) {
    int zi = chooseZone(*ob.bank, zones, c.key, c.vel);
    ASSERT_GE(zi, 0);
    EXPECT_EQ(ob.bank->sample(zones[zi].sample).name, c.sample) << c.key << "/" << c.vel;
  }
  InstrumentPlan plan = planInstrument(*ob.bank, zones, 100, 16);
  EXPECT_EQ(plan.samples.size(), 2u);  // loud below key 60, the left channel above
}

TEST(Sf2Zones, PitchLoopModesAndOffsets) {
  OpenBank ob(layeredBank());
  SfZone z = ob.bank->zones(*ob.bank->findPreset(0, 0))[0];
  z.gen[kGenFineTune] = -20;
  SampleVariant v = variantOf(*ob.bank, z, false, 60);
  EXPECT_NEAR(v.pitch, semitones(22050, 69, 100 - 20), 1e-9);
  struct Case {
    int mode;
    bool loop;
  } modes[] = {{0, false}, {1, true}, {2, false}, {3, true}};
  for (const Case& c : modes) {
    z.gen[kGenSampleModes] = c.mode;
    EXPECT_EQ(variantOf(*ob.bank, z, false, 60).loop, c.loop) << "mode " << c.mode;
  }
  z.gen[kGenSampleModes] = 1;
  z.gen[kGenStartOffset] = 100;
  z.gen[kGenLoopStartOffset] = -10;
  z.gen[kGenLoopEndOffset] = 20;
  z.gen[kGenRootKey] = 60;
  v = variantOf(*ob.bank, z, false, 60);
  EXPECT_EQ(v.start, 100u);
  EXPECT_EQ(v.loopStart, 990u);
  EXPECT_EQ(v.loopEnd, 1120u);
  EXPECT_NEAR(v.pitch, semitones(22050, 60, 80), 1e-9);
  // Half a semitone per key: key 64 sounds 2 semitones above the root, the XI plays 4 above.
  z.gen[kGenScaleTuning] = 50;
  EXPECT_NEAR(variantOf(*ob.bank, z, false, 64).pitch, semitones(22050, 60, 80) - 2, 1e-9);
  z.gen[kGenScaleTuning] = 100;

  // The XI sample: data up to the loop end, the loop counted from the data's start.
  XiSample s = xiSampleOf(*ob.bank, v);
  EXPECT_EQ(s.pcm.size(), 1020u);
  EXPECT_EQ(s.loopStart, 890u);
  EXPECT_EQ(s.loopLength, 130u);
}

TEST(Sf2Zones, AttenuationIsBakedIntoTheData) {
  OpenBank ob(layeredBank());
  SfZone z = ob.bank->zones(*ob.bank->findPreset(0, 0))[0];
  auto peakOf = [](const XiSample& s) {
    int peak = 0;
    for (int16_t x : s.pcm) peak = std::max(peak, std::abs(int(x)));
    return peak;
  };
  z.gen[kGenAttenuation] = 0;
  int full = peakOf(xiSampleOf(*ob.bank, variantOf(*ob.bank, z, false, 60)));
  // Players apply 0.4 of the written attenuation, as the EMU hardware did.
  struct Case {
    int cb;
    double gain;
  } cases[] = {{0, 1.0}, {150, std::pow(10, -0.3)}, {1000, 1e-2}};
  for (const Case& c : cases) {
    z.gen[kGenAttenuation] = c.cb;
    XiSample s = xiSampleOf(*ob.bank, variantOf(*ob.bank, z, false, 60));
    EXPECT_NEAR(peakOf(s), full * c.gain, 1) << c.cb << " cB";
    EXPECT_EQ(s.volume, 64);
  }
  // A negative attenuation is louder by as much as the velocity takes off (FluidSynth clips the
  // sum of the two at 0): at velocity 100 that is 41.5 cB, at 127 nothing.
  struct Negative {
    int cb, vel;
    double gain;
  } negative[] = {{-100, 100, std::pow(10, 0.2)},
                  {-300, 100, std::pow(10, 400 * std::log10(1.27) / 200)},
                  {-100, 127, 1.0}};
  for (const Negative& c : negative) {
    z.gen[kGenAttenuation] = c.cb;
    XiSample s = xiSampleOf(*ob.bank, variantOf(*ob.bank, z, false, 60), 0, c.vel);
    EXPECT_NEAR(peakOf(s), full * c.gain, 1) << c.cb << " cB at velocity " << c.vel;
  }
  // A cutoff too high to filter still has its resonance take gain off (FluidSynth's 1/sqrt(Q)
  // over a filter without resonance): 10 dB of resonance, 5 dB.
  z.gen[kGenAttenuation] = 0;
  z.gen[kGenFilterFc] = 13500;
  z.gen[kGenFilterQ] = 100;
  XiSample resonant = xiSampleOf(*ob.bank, stereoVariant(*ob.bank, {z}, 0, false, 60, 100));
  EXPECT_NEAR(peakOf(resonant), full * std::pow(10, -10.0 / 40), full * 0.005);
  z.gen[kGenFilterQ] = 0;
  // The headroom takes its dB off every sample.
  z.gen[kGenAttenuation] = 0;
  EXPECT_NEAR(peakOf(xiSampleOf(*ob.bank, variantOf(*ob.bank, z, false, 60), 6)),
              full * std::pow(10, -6.0 / 20), 1);
}

TEST(Sf2Pitch, SplitRoundsFinetuneToEighths) {
  struct Case {
    double pitch;
    int relative, finetune;
  } cases[] = {
      {0, 0, 0},      {-12, -12, 0}, {3.25, 3, 32},   {3.26, 3, 32}, {3.29, 3, 40},
      {-2.7, -3, 40}, {0.49, 0, 64}, {-0.49, 0, -64}, {200, 95, 0},  {-200, -96, 0},
  };
  for (const Case& c : cases) {
    XmPitch p = splitPitch(c.pitch);
    EXPECT_EQ(p.relative, c.relative) << c.pitch;
    EXPECT_EQ(p.finetune, c.finetune) << c.pitch;
    EXPECT_EQ(p.finetune % 8, 0);
  }
}

TEST(Sf2Zones, MoreThanSixteenSamplesKeepsSixteenAndMapsEveryKey) {
  FxBank b = layeredBank();
  FxInstrument many;
  for (int k = 0; k < 20; k++) {  // keys 40-59, one tuning each
    many.zones.push_back(
        {{kKeyRangeGen, fxRange(40 + k, 40 + k)}, {52, uint16_t(k)}, {kSampleIdGen, 0}});
  }
  b.instruments.push_back(many);
  b.presets[0].zones = {{{kInstGen, 1}}};
  OpenBank ob(b);
  std::vector<SfZone> zones = ob.bank->zones(*ob.bank->findPreset(0, 0));
  InstrumentPlan plan = planInstrument(*ob.bank, zones, 100, 16);
  EXPECT_EQ(plan.samples.size(), 16u);
  for (int key = 40; key < 60; key++) {
    ASSERT_GE(plan.keySample[key], 0) << key;
    ASSERT_LT(plan.keySample[key], 16);
  }
  EXPECT_EQ(plan.keySample[39], -1);
  MelodicResult r = buildMelodic(*ob.bank, *ob.bank->findPreset(0, 0), 100, 32);
  EXPECT_EQ(r.inst.keyMap[0], r.inst.keyMap[40]) << "keys below the zones play the lowest sample";
  EXPECT_EQ(r.inst.keyMap[95], r.inst.keyMap[59]);
  // The four zones left out are reported with the keys they played.
  EXPECT_EQ(r.droppedSamples, 4);
  EXPECT_EQ(r.droppedKeys, (std::vector<int>{40, 42, 43, 44}));
}

TEST(Sf2Envelope, MelodicPhasesSustainAndFadeout) {
  SfEnvelope e{0.5, 0.25, 0.25, 2.0, 1.0, 20};
  VolEnvelope v = melodicEnvelope(e, 32);
  ASSERT_EQ(v.points.size(), 12u);
  EXPECT_EQ(v.points[0].tick, 0);
  EXPECT_EQ(v.points[0].value, 0);
  EXPECT_EQ(v.points[1].tick, 16);  // end of the delay
  EXPECT_EQ(v.points[2].tick, 24);  // attack done
  EXPECT_EQ(v.points[2].value, 64);
  EXPECT_EQ(v.points[3].tick, 32);  // hold done
  EXPECT_EQ(v.points[8].tick, 45);  // 20 dB of a 100 dB per 2 s decay: 0.4 s
  EXPECT_EQ(v.points[8].value, 6);  // 64 at -20 dB
  EXPECT_EQ(v.sustain, 8);
  // The release is 20 dB down after 0.2 s: a fade of 7.1 ticks, faster than FT2's fastest
  // (8 ticks, the fadeout 0xFFF), so points after the sustain point go with that fade: about
  // 10 and 20 dB down at whole ticks (raised by what the fade takes off by then), then silent
  // where the fade ends, each a tick early since players sound a point a tick later.
  EXPECT_EQ(v.fadeout, 0xFFF);
  struct Point {
    uint16_t tick, value;
  } release[] = {{47, 3}, {50, 3}, {52, 0}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(v.points[9 + i].tick, release[i].tick) << i;
    EXPECT_EQ(v.points[9 + i].value, release[i].value) << i;
  }
  // Where the fadeout may be that fast, it carries the release alone, as it does for a
  // slower release.
  VolEnvelope fast = melodicEnvelope(e, 32, 0x7FFF);
  EXPECT_EQ(fast.points.size(), 9u);
  EXPECT_EQ(fast.fadeout, 4608);
  e.release = 4.0;
  EXPECT_EQ(melodicEnvelope(e, 32).points.size(), 9u);
  EXPECT_EQ(melodicEnvelope(e, 32).fadeout, 1152);
}

TEST(Sf2Envelope, FastReleaseOfASustainedNoteIsCarriedByPoints) {
  // An organ: full level while held, released 35 dB in 0.1 s (100 dB in 0.29 s): 21.6 dB down
  // (with the fade's 25 % taken off) heard two ticks after the key-off, silent at 42 dB down
  // (3.9 ticks); both placed a tick early. 10 dB down comes too soon for a point of its own.
  SfEnvelope organ{0, 0, 0, 0, 0.29, 0};
  VolEnvelope v = melodicEnvelope(organ, 32);
  ASSERT_EQ(v.sustain, 0);
  struct Point {
    uint16_t tick, value;
  } expected[] = {{0, 64}, {1, 7}, {3, 0}};
  ASSERT_EQ(v.points.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(v.points[i].tick, expected[i].tick) << i;
    EXPECT_EQ(v.points[i].value, expected[i].value) << i;
  }
  EXPECT_EQ(v.fadeout, 0xFFF);
  // A note that decays to silence has nothing to release after its sustain point: the fadeout
  // alone, as fast as FT2 takes it.
  SfEnvelope bass{0, 0, 0, 28, 0.29, 100};
  VolEnvelope b = melodicEnvelope(bass, 32);
  EXPECT_EQ(b.sustain, int(b.points.size()) - 1);
  EXPECT_EQ(b.points.back().value, 0);
  EXPECT_EQ(b.fadeout, 0xFFF);
}

TEST(Sf2Envelope, AtMostTwelveRisingPoints) {
  SfEnvelope cases[] = {{},
                        {0, 0, 0, 30, 0.001, 100},
                        {2, 3, 4, 100, 100, 144},
                        {0, 0.001, 0, 0.001, 0.001, 1},
                        {100, 100, 100, 100, 100, 100}};
  for (const SfEnvelope& e : cases) {
    for (double rate : {1.0, 12.8, 32.0, 102.0}) {
      VolEnvelope v = melodicEnvelope(e, rate);
      ASSERT_LE(v.points.size(), 12u);
      ASSERT_GE(v.points.size(), 1u);
      ASSERT_GE(v.sustain, 0);
      ASSERT_LE(v.sustain, int(v.points.size()) - 1);
      for (std::size_t i = 1; i < v.points.size(); i++)
        EXPECT_GT(v.points[i].tick, v.points[i - 1].tick);
      for (std::size_t i = v.sustain + 1; i < v.points.size(); i++) {
        EXPECT_LE(v.points[i].value, v.points[i - 1].value) << "the release falls";
      }
      if (v.sustain + 1 < int(v.points.size())) {
        EXPECT_EQ(v.points.back().value, 0) << "released to silence";
      }
      EXPECT_GE(v.fadeout, 1);
      EXPECT_LE(v.fadeout, 0xFFF);
      if (e.sustainDb >= 42) {
        EXPECT_EQ(v.points.back().value, 0);
      }
    }
  }
  VolEnvelope d = drumEnvelope(1.0, 32);
  EXPECT_EQ(d.sustain, -1);
  EXPECT_EQ(d.points.back().value, 0);
  EXPECT_EQ(d.points[1].tick, 32);
}

TEST(Sf2DrumKit, FifteenSoundsByClassNearestAndSilentKeys) {
  FxBank b = layeredBank();
  FxInstrument kit;
  for (int k = 27; k <= 87; k++) {  // every drum key its own tuning, so its own sound
    kit.zones.push_back({{kKeyRangeGen, fxRange(k, k)}, {52, uint16_t(k)}, {kSampleIdGen, 0}});
  }
  kit.zones.push_back({{kKeyRangeGen, fxRange(90, 90)}, {52, 36}, {kSampleIdGen, 0}});
  b.instruments.push_back(kit);
  FxPreset p;
  p.name = "Kit";
  p.bank = 128;
  p.zones = {{{kInstGen, 1}}};
  b.presets.push_back(p);
  OpenBank ob(b);
  const SfPreset* preset = ob.bank->findPreset(128, 0);
  ASSERT_NE(preset, nullptr);
  // Without the filter, which is baked for each zone's own keys and so tells the zones of key
  // 36 and key 90 apart.
  DrumPlan plan = planDrumKit(*ob.bank, ob.bank->zones(*preset), 100, false);
  ASSERT_EQ(plan.sounds.size(), 15u);
  EXPECT_EQ(plan.keyMap[36], 1);
  EXPECT_EQ(plan.keyMap[38], 2);
  struct Same {
    int key, as;
  } same[] = {{35, 36}, {40, 38}, {44, 42}, {43, 41}, {47, 45}, {48, 50},
              {57, 49}, {59, 51}, {62, 63}, {69, 70}, {82, 70}, {90, 36}};
  for (const Same& s : same) EXPECT_EQ(plan.keyMap[s.key], plan.keyMap[s.as]) << s.key;
  for (int k : {27, 34, 58, 65, 68, 71, 81, 83, 87}) {
    EXPECT_EQ(plan.keyMap[k], 0) << k;
    EXPECT_NE(std::find(plan.silentKeys.begin(), plan.silentKeys.end(), k), plan.silentKeys.end());
  }
  EXPECT_EQ(plan.keyMap[20], 0);
  EXPECT_EQ(std::find(plan.silentKeys.begin(), plan.silentKeys.end(), 20), plan.silentKeys.end())
      << "a key the bank does not play is not reported";

  DrumResult r = buildDrumKit(*ob.bank, *preset, 100, 32);
  EXPECT_EQ(r.inst.samples.size(), 16u);
  EXPECT_TRUE(r.inst.samples[0].pcm.empty());
  EXPECT_EQ(r.inst.envelope.sustain, -1);
}

TEST(Sf2XiWriter, HeaderSampleHeaderAndDeltaData) {
  XiInstrument inst;
  inst.name = "A name longer than twenty-two";
  inst.keyMap[5] = 1;
  inst.envelope.points = {{0, 64}, {10, 32}};
  inst.envelope.sustain = 1;
  inst.envelope.fadeout = 0x123;
  XiSample a;
  a.name = "first";
  a.pcm = {0, 100, -100, 32767, -32768};
  a.loop = true;
  a.loopStart = 1;
  a.loopLength = 3;
  a.relative = -12;
  a.finetune = -8;
  a.panning = 200;
  inst.samples = {a, XiSample{}};
  std::vector<uint8_t> x = encodeXi(inst);
  ASSERT_EQ(x.size(), 298u + 80 + 10);
  EXPECT_EQ(std::string(x.begin(), x.begin() + 21), "Extended Instrument: ");
  EXPECT_EQ(std::string(x.begin() + 21, x.begin() + 43), "A name longer than twe");
  EXPECT_EQ(x[43], 0x1A);
  EXPECT_EQ(std::string(x.begin() + 44, x.begin() + 56), "tolvan-sf2xi");
  EXPECT_EQ(x[64], 0x02);
  EXPECT_EQ(x[65], 0x01);
  EXPECT_EQ(x[66 + 5], 1);
  std::vector<uint8_t> env(x.begin() + 162, x.begin() + 170);
  EXPECT_EQ(env, (std::vector<uint8_t>{0, 0, 64, 0, 10, 0, 32, 0}));
  EXPECT_EQ(x[258], 2);  // points
  EXPECT_EQ(x[260], 1);  // sustain point
  EXPECT_EQ(x[266], 3);  // on + sustain
  EXPECT_EQ(x[272], 0x23);
  EXPECT_EQ(x[273], 0x01);
  EXPECT_EQ(x[296], 2);  // samples
  const uint8_t* h = x.data() + 298;
  std::vector<uint8_t> head(h, h + 18);
  EXPECT_EQ(head, (std::vector<uint8_t>{10, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 64, 0xF8, 0x11, 200,
                                        0xF4, 0}));
  EXPECT_EQ(std::string(h + 18, h + 23), "first");
  EXPECT_EQ(h[40 + 14], 0x10);  // the empty sample: 16-bit, no loop
  std::vector<uint8_t> data(x.begin() + 378, x.end());
  // Deltas 0, 100, -200, 32867 (wraps), -65535 (wraps).
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 100, 0, 0x38, 0xFF, 0x63, 0x80, 0x01, 0x00}));
}

TEST(Sf2ProgramList, NumbersAndRanges) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<int> programs;
  } cases[] = {
      {"0-3", true, {0, 1, 2, 3}},
      {"5, 1,5", true, {1, 5}},
      {"127", true, {127}},
      {"10-8", false, {}},
      {"128", false, {}},
      {"-1", false, {}},
      {"a", false, {}},
      {"", false, {}},
      {"1,,2", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    std::string error;
    EXPECT_EQ(parseProgramList(c.text, got, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.programs) << c.text;
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Sf2Zones, KeysTrackersCannotPlayAreReported) {
  FxBank b = layeredBank();
  b.samples[0].rate = 44100;  // 28.8 semitones above 8363 Hz; with root 24: relative 53
  b.samples[0].root = 24;
  b.instruments.push_back(FxInstrument{"high", {{{kSampleIdGen, 0}}}});
  b.presets[0].zones = {{{kInstGen, 1}}};
  OpenBank ob(b);
  MelodicResult r = buildMelodic(*ob.bank, *ob.bank->findPreset(0, 0), 100, 32);
  ASSERT_EQ(r.inst.samples.size(), 1u);
  EXPECT_EQ(r.inst.samples[0].relative, 53);
  ASSERT_FALSE(r.unplayableKeys.empty());
  EXPECT_EQ(r.unplayableKeys.front(), 66);  // XM note 67 + 53 = 120
  EXPECT_EQ(r.unplayableKeys.back(), 95);
  EXPECT_EQ(r.unplayableKeys.size(), 30u);
}

// The vibrato LFO as auto-vibrato: depth in 1/64 semitones (15 at most), the LFO's frequency as
// phase steps of 1/256 cycle per tick, its delay as the sweep's ticks; the modulation LFO where
// it moves the pitch more; and the bytes in the XI.
TEST(Sf2Vibrato, LfoBecomesAutoVibratoAtTheTickRate) {
  struct Case {
    int depthCents, freqCents, delayTc;
    double tickRate;
    int depth, rate, sweep;
    int modDepthCents = 0, modFreqCents = 0, modDelayTc = -12000;  // the modulation LFO
  } cases[] = {
      {0, 0, -12000, 32, 0, 0, 0},       // no depth: no vibrato at all
      {10, -851, -12000, 32, 6, 40, 0},  // 5 Hz: 40/256 of a cycle per tick at 32 Hz
      {-10, -851, -12000, 64, 6, 20, 0}, // the sign of the depth is only the phase
      {50, 0, -1200, 32, 15, 63, 16},    // 8.2 Hz is beyond the fastest rate; 0.5 s delay
      {20, -2400, 0, 16, 13, 33, 16},    // 2.04 Hz at 16 Hz; a 1 s delay
      {0, 0, -12000, 32, 6, 40, 16, 10, -851, -1200},   // only the modulation LFO
      {20, -2400, 0, 16, 13, 33, 16, 10, -851, -1200},  // the vibrato LFO is deeper
      {5, 0, -12000, 32, 6, 40, 0, -10, -851, -12000},  // the modulation LFO is deeper
  };
  for (const Case& c : cases) {
    SfZone z;
    z.gen = defaultGenerators();
    z.gen[kGenVibLfoToPitch] = c.depthCents;
    z.gen[kGenFreqVibLfo] = c.freqCents;
    z.gen[kGenDelayVibLfo] = c.delayTc;
    z.gen[kGenModLfoToPitch] = c.modDepthCents;
    z.gen[kGenFreqModLfo] = c.modFreqCents;
    z.gen[kGenDelayModLfo] = c.modDelayTc;
    XiVibrato v = vibratoOf(z, c.tickRate);
    EXPECT_EQ(v.type, 0);
    EXPECT_EQ(v.depth, c.depth) << c.depthCents << "/" << c.modDepthCents;
    EXPECT_EQ(v.rate, c.rate) << c.freqCents << "/" << c.modFreqCents << " at " << c.tickRate;
    EXPECT_EQ(v.sweep, c.sweep) << c.delayTc << "/" << c.modDelayTc;
  }
  XiInstrument inst;
  inst.vibrato = XiVibrato{0, 16, 6, 40};
  std::vector<uint8_t> xi = encodeXi(inst);
  EXPECT_EQ(std::vector<uint8_t>(xi.begin() + 268, xi.begin() + 272),
            (std::vector<uint8_t>{0, 16, 6, 40}));
}

// A looped drum sound decays with its own envelope, baked into data that plays through the
// loop; a one-shot sound keeps its data as it is.
TEST(Sf2DrumKit, LoopedSoundsDecayWithTheirEnvelope) {
  FxBank b;
  FxSample ring, shot;
  ring.rate = shot.rate = 44100;
  ring.root = shot.root = 38;  // played at key 38: the data's own rate
  ring.data = fxSine(100, 4400, 16000);
  ring.loopStart = 2200;
  ring.loopEnd = 4400;
  shot.data = fxSine(50, 3000, 16000);
  b.samples = {ring, shot};
  // Key 38 rings on a loop, decaying 100 dB a second down to silence; key 36 is a one-shot.
  FxInstrument kit{"kit", {{{kKeyRangeGen, fxRange(38, 38)}, {54, 1}, {36, 0}, {37, 1000},
                            {kSampleIdGen, 0}},
                           {{kKeyRangeGen, fxRange(36, 36)}, {kSampleIdGen, 1}}}};
  b.instruments = {kit};
  b.presets = {FxPreset{"Kit", 0, 128, {{{kInstGen, 0}}}}};
  OpenBank ob(b);
  DrumResult r = buildDrumKit(*ob.bank, *ob.bank->findPreset(128, 0), 100, 32);
  ASSERT_EQ(r.inst.samples.size(), 3u);
  const XiSample& snare = r.inst.samples[r.inst.keyMap[38]];
  const XiSample& kick = r.inst.samples[r.inst.keyMap[36]];
  EXPECT_FALSE(snare.loop);
  EXPECT_NEAR(snare.pcm.size(), 0.423 * 44100, 100) << "silent (-42 dB) after 0.42 s (and 3 ms)";
  auto peak = [&](double from, double to) {
    int p = 0;
    for (std::size_t i = from * 44100; i < to * 44100 && i < snare.pcm.size(); i++) {
      p = std::max(p, std::abs(int(snare.pcm[i])));
    }
    return p;
  };
  EXPECT_NEAR(20 * std::log10(peak(0.2, 0.21) / 16000.0), -20, 1) << "-20 dB at 0.2 s";
  EXPECT_EQ(kick.pcm, ob.bank->pcm(1, 0, 3000));
  EXPECT_GE(r.inst.envelope.points[1].tick, 13) << "the kit rings as long as its longest sound";
}

// A one-shot drum that rings on far below hearing ends with a fade from where it falls below
// it: 60 dB below full scale, or 30 dB below its own loudest for a quiet sound (so that it
// keeps its shape). What is heard stays as it was, and the kit rings as long as what is kept.
TEST(Sf2DrumKit, AOneShotEndsWhereItFallsBelowHearing) {
  struct Case {
    const char* what;
    double amplitude;  // of a sine that falls 60 dB a second from 0.1 s on, for 2 s
    double heardSeconds;  // where its power falls below what is heard
  };
  const Case cases[] = {{"loud: 60 dB below full scale", 16000, 0.1 + (60 - 9.2) / 60},
                        {"quiet: 30 dB below its loudest", 160, 0.1 + 30 / 60.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxBank b;
    FxSample ring;
    ring.rate = 44100;
    ring.root = 38;  // played at key 38: the data's own rate
    for (int i = 0; i < 2 * 44100; i++) {
      double t = i / 44100.0, db = -60 * std::max(0.0, t - 0.1);
      ring.data.push_back(static_cast<int16_t>(
          std::lround(c.amplitude * std::pow(10.0, db / 20) * std::sin(2 * M_PI * i / 100))));
    }
    b.samples = {ring};
    b.instruments = {FxInstrument{"kit", {{{kKeyRangeGen, fxRange(38, 38)}, {kSampleIdGen, 0}}}}};
    b.presets = {FxPreset{"Kit", 0, 128, {{{kInstGen, 0}}}}};
    OpenBank ob(b);
    DrumResult r = buildDrumKit(*ob.bank, *ob.bank->findPreset(128, 0), 100, 32);
    const XiSample& s = r.inst.samples[r.inst.keyMap[38]];
    EXPECT_NEAR(s.pcm.size() / 44100.0, c.heardSeconds + 0.05, 0.02) << "and 50 ms of fade";
    std::size_t fade = 0.05 * 44100;
    ASSERT_GT(s.pcm.size(), fade);
    std::vector<int16_t> kept(s.pcm.begin(), s.pcm.end() - fade);
    EXPECT_EQ(kept, ob.bank->pcm(0, 0, kept.size()));
    EXPECT_LE(std::abs(s.pcm.back()), 1);
    EXPECT_LT(r.inst.envelope.points[1].tick, 32 * (c.heardSeconds + 0.15));
  }
}
