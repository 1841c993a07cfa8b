// Layers that cannot be mixed: the pitch a sample's data holds, measured from the data, decides
// which layer sounds the key, whatever the bank's tuning says; then the louder is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bank_layout.h"
#include "instrument_build.h"
#include "sample_pitch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "zone_select.h"

namespace {
constexpr uint16_t kSampleIdGen = 53, kAttenuationGen = 48, kInstGen = 41, kModesGen = 54;

// A tone of the given period in frames: partials 1..n with the given amplitudes.
std::vector<int16_t> tone(double period, std::size_t frames, const std::vector<double>& partials) {
  std::vector<int16_t> d(frames);
  for (std::size_t i = 0; i < frames; i++) {
    double v = 0;
    for (std::size_t h = 0; h < partials.size(); h++) {
      v += partials[h] * std::sin(2 * M_PI * double(h + 1) * double(i) / period);
    }
    d[i] = static_cast<int16_t>(std::lround(v));
  }
  return d;
}

std::vector<int16_t> noise(std::size_t frames) {
  std::vector<int16_t> d(frames);
  uint32_t seed = 12345;
  for (int16_t& v : d) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768);
  }
  return d;
}

double noteOf(double rate, double period) { return 69 + 12 * std::log2(rate / period / 440); }
}  // namespace

TEST(Sf2SamplePitch, MeasuresTheFundamentalTheDataHolds) {
  struct Case {
    const char* name;
    std::vector<int16_t> frames;
    double rate;
    bool measured;
    double note;
  } cases[] = {
      {"sine", tone(84.28, 8192, {12000}), 22050, true, noteOf(22050, 84.28)},
      {"weak fundamental, strong third partial", tone(84.28, 8192, {2000, 4000, 12000}), 22050,
       true, noteOf(22050, 84.28)},
      {"rich low tone", tone(400.9, 8192, {8000, 4000, 2700, 2000, 1600, 1300, 1100, 1000}),
       44100, true, noteOf(44100, 400.9)},
      {"high tone", tone(14.7, 8192, {12000}), 44100, true, noteOf(44100, 14.7)},
      {"short one-shot", tone(56.0, 600, {12000, 3000}), 22050, true, noteOf(22050, 56.0)},
      {"noise", noise(8192), 44100, false, 0},
      {"silence", std::vector<int16_t>(8192, 0), 44100, false, 0},
      {"a click", std::vector<int16_t>(10, 20000), 44100, false, 0},
  };
  for (const Case& c : cases) {
    HeldPitch p = measurePitch(c.frames, c.rate);
    EXPECT_EQ(p.measured, c.measured) << c.name;
    if (c.measured) {
      EXPECT_NEAR(p.note, c.note, 0.05) << c.name;
    }
  }
}

// A note plays a looped sample's loop over and over after its end, a one-shot to its end: the
// stretches whose pitch and level are measured.
TEST(Sf2SamplePitch, PlayedFramesRepeatTheLoop) {
  FxBank b;
  FxSample ramp;
  for (int i = 0; i < 100; i++) ramp.data.push_back(int16_t(i));
  ramp.loopStart = 40;
  ramp.loopEnd = 60;
  b.samples = {ramp};
  b.instruments = {FxInstrument{"i", {{{kSampleIdGen, 0}}}}};
  b.presets = {FxPreset{"p", 0, 0, {{{kInstGen, 0}}}}};
  SoundFont bank(memorySource(buildSf2(b)));
  auto frames = [](std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int16_t> v;
    for (auto [from, to] : runs) {
      for (int i = from; i < to; i++) v.push_back(int16_t(i));
    }
    return v;
  };
  struct Case {
    bool loop;
    uint32_t from, count;
    std::vector<int16_t> expected;
  } cases[] = {
      {true, 0, 80, frames({{0, 60}, {40, 60}})},
      {true, 55, 12, frames({{55, 60}, {40, 47}})},
      {true, 70, 5, frames({{50, 55}})},  // 10 frames into the second pass of the loop
      {false, 90, 20, frames({{90, 100}})},
      {false, 120, 5, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playedFrames(bank, 0, c.loop, c.from, c.count), c.expected)
        << c.loop << " " << c.from << "+" << c.count;
  }
}

namespace {
struct Layer {
  std::vector<int16_t> data;
  uint32_t loopStart, loopEnd;
  uint16_t attenuation;  // centibels
  uint16_t sustainCb = 0;  // where set: the volume envelope decays in 0.05 s to this far down
};

// One preset of two looped zones over every key, both rooted at 60 with the same tuning; the
// samples are of different lengths, so they cannot be mixed.
FxBank twoLayers(const Layer& first, const Layer& second) {
  FxBank b;
  for (const Layer* l : {&first, &second}) {
    FxSample s;
    s.name = l == &first ? "first" : "second";
    s.data = l->data;
    s.loopStart = l->loopStart;
    s.loopEnd = l->loopEnd;
    b.samples.push_back(s);
  }
  FxInstrument inst{"layers", {}};
  for (const Layer* l : {&first, &second}) {
    FxZone z = {{kAttenuationGen, l->attenuation}, {kModesGen, 1}};
    // decayVolEnv 0.25 s for 100 dB, sustainVolEnv
    if (l->sustainCb) z.insert(z.end(), {{36, uint16_t(-2400)}, {37, l->sustainCb}});
    z.push_back({kSampleIdGen, uint16_t(l == &first ? 0 : 1)});
    inst.zones.push_back(z);
  }
  b.instruments = {inst};
  b.presets = {FxPreset{"Layers", 0, 0, {{{kInstGen, 0}}}}};
  return b;
}
}  // namespace

// At 22050 Hz and root 60 the data should repeat every 84 frames (262.5 Hz). A layer whose
// data holds a fifth above that (56 frames), though the bank tunes it alike, is not the one
// that sounds the key, even listed first and louder; of two layers at the key, the louder as
// played is kept, its data's level counted with 0.4 of its attenuation and with its volume
// envelope over the opening (louder data that decays at once to 20 dB down is quieter as
// played than data that holds). The other layer is rendered into the sample, so no key loses
// it. Without measures (the drum kit's choice) the bank's tuning and attenuation rank.
TEST(Sf2Layers, TheLayerWhoseDataSoundsTheKeyIsKeptWhateverTheTuningSays) {
  Layer atKey{tone(84, 3000, {9000, 3000}), 1008, 2856, 0};  // 22 periods looped
  Layer fifthUp{tone(56, 4000, {9000, 3000}), 1008, 2800, 0};
  Layer quiet{tone(84, 4000, {2000, 600}), 1008, 2856, 0};
  Layer loudAttenuated{tone(84, 3000, {16000, 5000}), 1008, 2856, 100};  // 18 dB, less 4 dB
  Layer attenuated{tone(84, 4000, {9000, 3000}), 1008, 2856, 30};
  struct Case {
    const char* name;
    Layer first, second;
    const char *kept, *keptUnmeasured;
  } cases[] = {
      {"the first, louder, a fifth up", fifthUp, Layer{atKey.data, 1008, 2856, 60}, "second",
       "first"},
      {"the second a fifth up", atKey, fifthUp, "first", "first"},
      {"both at the key, the second's data louder", quiet, loudAttenuated, "second", "first"},
      {"both at the key, the first less attenuated", atKey, attenuated, "first", "first"},
      {"both at the key, the second's louder data decays at once",
       Layer{attenuated.data, 1008, 2856, 0}, Layer{loudAttenuated.data, 1008, 2856, 0, 200},
       "first", "first"},
  };
  for (const Case& c : cases) {
    SoundFont bank(memorySource(buildSf2(twoLayers(c.first, c.second))));
    std::vector<SfZone> zones = bank.zones(*bank.findPreset(0, 0));
    SamplePitches pitches(bank);
    for (int key : {0, 36, 60, 95}) {
      int zi = chooseZone(bank, zones, key, 100, &pitches);
      ASSERT_GE(zi, 0) << c.name;
      EXPECT_EQ(bank.sample(zones[zi].sample).name, c.kept) << c.name << ", key " << key;
      zi = chooseZone(bank, zones, key, 100);
      EXPECT_EQ(bank.sample(zones[zi].sample).name, c.keptUnmeasured) << c.name << ", key " << key;
    }
    MelodicResult m = buildMelodic(bank, *bank.findPreset(0, 0), 100, 32);
    ASSERT_EQ(m.inst.samples.size(), 1u) << c.name;
    EXPECT_EQ(m.inst.samples[0].name, c.kept) << c.name;
    EXPECT_TRUE(m.lostLayerKeys.empty()) << c.name;
  }
}

// A stereo pair layered with the same pair tuned a fifth up (FluidR3's Soundtrack): the half at
// the key is mixed with its own other half only, at their pitch; the pair a fifth up is a layer
// left out, not a third half whose pitch is averaged in.
TEST(Sf2Layers, AStereoPairAFifthUpIsALayerNotAHalf) {
  constexpr uint16_t kPanGen = 17, kCoarseGen = 51;
  FxBank b;
  FxSample left, right;
  left.data = fxSine(50, 3000, 9000);
  right.data = fxSine(50, 3000, 8000);
  left.root = right.root = 69;  // 441 Hz at 22050 Hz
  left.type = 4;
  right.type = 2;  // links left at 0, as FluidR3 leaves them
  left.loopStart = right.loopStart = 1000;
  left.loopEnd = right.loopEnd = 2000;
  b.samples = {left, right};
  auto zone = [&](uint16_t sample, int pan, int coarse, int attenuation) {
    return FxZone{{kPanGen, uint16_t(pan)}, {kCoarseGen, uint16_t(coarse)},
                  {kAttenuationGen, uint16_t(attenuation)}, {kModesGen, 1},
                  {kSampleIdGen, sample}};
  };
  b.instruments = {FxInstrument{"pairs",
                                {zone(0, -500, 0, 100), zone(1, 500, 0, 100), zone(0, -500, 7, 0),
                                 zone(1, 500, 7, 0)}}};
  b.presets = {FxPreset{"Soundtrack", 0, 0, {{{kInstGen, 0}}}}};
  SoundFont bank(memorySource(buildSf2(b)));
  std::vector<SfZone> zones = bank.zones(*bank.findPreset(0, 0));
  SamplePitches pitches(bank);
  int zi = chooseZone(bank, zones, 60, 100, &pitches);
  EXPECT_EQ(zi, 0) << "the left half at the key";
  SampleVariant v = stereoVariant(bank, zones, zi, false, 60, 100);
  ASSERT_EQ(v.layers.size(), 1u) << "its own right half";
  EXPECT_EQ(v.layers[0].sample, 1);
  EXPECT_EQ(v.layers[0].attenuation, 100);
  EXPECT_EQ(v.layers[0].pan, 500);
  EXPECT_EQ(v.lostLayers.size(), 2u) << "the pair a fifth up";
  EXPECT_NEAR(v.pitch, variantOf(bank, zones[0], false, 60).pitch, 1e-9);
}
