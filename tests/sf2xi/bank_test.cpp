// Reading banks: stereo pairs mixed to one mono sample, and damaged files refused with a clear
// message by the structure check, before any of their data is used.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <sndfile.h>

#include "bank_layout.h"
#include "instrument_build.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "vorbis_sample.h"

namespace {
constexpr uint16_t kSampleIdGen = 53, kPanGen = 17, kAttenuationGen = 48, kInstGen = 41;

// A stereo pair (left sample 0, right sample 1, different tones) played by one instrument as
// two zones panned hard left and right, as preset 0:0 and as the drum kit 128:0; amplitude sets
// how loud both halves are.
FxBank stereoBank(double amplitude, double rightPeriod) {
  FxBank b;
  FxSample left, right;
  left.name = "piano L";
  left.data = fxSine(40, 3000, amplitude);
  left.type = 4;
  left.link = 1;
  right.name = "piano R";
  right.data = fxSine(rightPeriod, 3000, amplitude);
  right.type = 2;
  right.link = 0;
  b.samples = {left, right};
  FxInstrument inst;
  inst.zones = {{{kPanGen, uint16_t(-500)}, {kAttenuationGen, 60}, {kSampleIdGen, 0}},
                {{kPanGen, 300}, {kSampleIdGen, 1}}};
  b.instruments = {inst};
  b.presets = {FxPreset{"Stereo", 0, 0, {{{kInstGen, 0}}}},
               FxPreset{"Kit", 0, 128, {{{kInstGen, 0}}}}};
  return b;
}

SoundFont openBytes(const std::vector<uint8_t>& bytes) { return SoundFont(memorySource(bytes)); }
}  // namespace

TEST(Sf2Stereo, BothHalvesAreReadAndMixedToTheirSum) {
  SoundFont bank = openBytes(buildSf2(stereoBank(12000, 57)));
  FxBank fx = stereoBank(12000, 57);
  EXPECT_EQ(bank.pcm(0, 0, 3000), fx.samples[0].data) << "the left half";
  EXPECT_EQ(bank.pcm(1, 0, 3000), fx.samples[1].data) << "the right half";

  MelodicResult m = buildMelodic(bank, *bank.findPreset(0, 0), 100, 32);
  ASSERT_EQ(m.inst.samples.size(), 1u);
  const XiSample& s = m.inst.samples[0];
  ASSERT_EQ(s.pcm.size(), 3000u);
  // The sum, scaled to the power of both sides as the player sounds them: the left half panned
  // -500 (all left), the right half 300 (FluidSynth's sine law: 0.31 left, 0.95 right).
  double leftGain = std::pow(10.0, -0.4 * 60 / 200);  // the left zone's 60 cB
  double rl = std::sin(0.2 * M_PI / 2), rr = std::sin(0.8 * M_PI / 2);
  double halves = 0, mix = 0;
  for (std::size_t i = 0; i < 3000; i++) {
    double l = fx.samples[0].data[i] * leftGain, r = fx.samples[1].data[i];
    halves += (l + r * rl) * (l + r * rl) + (r * rr) * (r * rr);
    mix += (l + r) * (l + r);
  }
  double scale = std::sqrt(halves / mix);
  EXPECT_GT(scale, 0.9) << "unlike tones: the sum already has about their power";
  for (std::size_t i = 0; i < s.pcm.size(); i += 7) {
    double sum = fx.samples[0].data[i] * leftGain + fx.samples[1].data[i];
    ASSERT_NEAR(s.pcm[i], sum * scale, 1) << "frame " << i;
  }
  EXPECT_EQ(s.panning, 128) << "melodic samples play centred";

  DrumResult d = buildDrumKit(bank, *bank.findPreset(128, 0), 100, 32);
  ASSERT_EQ(d.inst.samples.size(), 2u);
  EXPECT_EQ(d.inst.samples[1].pcm, s.pcm);
  EXPECT_EQ(d.inst.samples[1].panning, 128 + (-500 + 300) / 2 * 128 / 500) << "the pair's pan";
}

TEST(Sf2Stereo, LoudPairIsScaledRatherThanClipped) {
  // Two equal halves at full scale sum to twice full scale, 1.41 times after keeping their
  // power.
  SoundFont bank = openBytes(buildSf2(stereoBank(32000, 40)));
  MelodicResult m = buildMelodic(bank, *bank.findPreset(0, 0), 100, 32);
  const std::vector<int16_t>& pcm = m.inst.samples[0].pcm;
  int peak = 0, peakAt = 0;
  for (std::size_t i = 0; i < pcm.size(); i++) {
    if (std::abs(pcm[i]) > peak) {
      peak = std::abs(pcm[i]);
      peakAt = static_cast<int>(i);
    }
  }
  EXPECT_GE(peak, 32700);
  EXPECT_LE(peak, 32767);
  EXPECT_NEAR(pcm[peakAt + 5], 32767.0 * std::sin(2 * M_PI * (peakAt + 5) / 40) /
                                   std::fabs(std::sin(2 * M_PI * peakAt / 40)), 2)
      << "the same shape, scaled";
}

namespace {
std::vector<uint8_t> withU32(std::vector<uint8_t> b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

std::vector<uint8_t> smallBank() {
  FxBank b = stereoBank(8000, 50);
  return buildSf2(b);
}
}  // namespace

// Every damaged form ends in a SoundFontError whose message says what is wrong.
TEST(Sf2Layout, DamagedBanksAreRefusedWithTheirFault) {
  std::vector<uint8_t> good = smallBank();
  ASSERT_NO_THROW(openBytes(good));
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> rifx = good;
  rifx[3] = 'X';
  std::vector<uint8_t> wave = good;
  std::copy_n("WAVE", 4, wave.begin() + 8);
  std::vector<uint8_t> version4 = withU32(good, 12 + 12 + 8, 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "Not a RIFF file"},
      {"cut at 11 bytes", cut(11), "cut short"},
      {"cut at 21 bytes", cut(21), "cut short"},
      {"cut at 100 bytes", cut(100), "cut short"},
      {"cut before the preset data", cut(good.size() - 300), "cut short"},
      {"RIFF size 0x7FFFFFFF", withU32(good, 4, 0x7FFFFFFF), "cut short"},
      {"RIFF size 0xFFFFFFFF", withU32(good, 4, 0xFFFFFFFF), "cut short"},
      {"LIST size 0x7FFFFFFF", withU32(good, 16, 0x7FFFFFFF), "more than the RIFF chunk holds"},
      {"LIST size 0xFFFFFFFF", withU32(good, 16, 0xFFFFFFFF), "more than the RIFF chunk holds"},
      {"RIFX", rifx, "RIFX"},
      {"another RIFF form", wave, "not a SoundFont"},
      {"version 4", version4, "version 4"},
  };
  for (const Case& c : cases) {
    try {
      openBytes(c.bytes);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const SoundFontError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// Indices of the preset data that point outside their lists.
TEST(Sf2Layout, PresetDataIndicesAreChecked) {
  FxBank b = stereoBank(8000, 50);
  b.presets[0].zones.push_back({{kInstGen, 0}});
  std::vector<uint8_t> good = buildSf2(b);
  auto find = [&](const char* id) {
    std::string s(good.begin(), good.end());
    return s.find(id) + 8;
  };
  std::size_t phdr = find("phdr"), pbag = find("pbag"), ibag = find("ibag");
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, uint16_t>> writes;  // 16-bit values at byte offsets
    const char* message;
  } cases[] = {
      {"preset bags out of order", {{phdr + 24, 2}, {phdr + 38 + 24, 0}}, "out of order"},
      {"terminal preset beyond the bags", {{phdr + 2 * 38 + 24, 900}}, "preset zone list"},
      {"preset generators out of order", {{pbag + 4, 900}}, "preset generator lists"},
      {"instrument generators beyond the list", {{ibag + 4, 900}}, "instrument generator lists"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    for (auto [at, value] : c.writes) {
      bytes[at] = static_cast<uint8_t>(value);
      bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    try {
      openBytes(bytes);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const SoundFontError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// Two layers of one length, loop and pitch sound as their sum; a layer tuned a fifth above is
// rendered in: the one that carries the fundamental is the sample, the fifth (shorter as it
// plays faster) sounds with it while it lasts, and no key loses a layer.
TEST(Sf2Layers, MixedWhereTheyFitElseTheFundamentalIsKept) {
  FxBank b;
  FxSample a, c, fifth;
  a.data = fxSine(40, 3000, 9000);
  c.data = fxSine(25, 3000, 9000);
  fifth.data = fxSine(40, 2000, 9000);
  b.samples = {a, c, fifth};
  FxInstrument both{"both", {{{kSampleIdGen, 0}}, {{kAttenuationGen, 100}, {kSampleIdGen, 1}}}};
  // Keys 0-59: sample 2 a fifth up (listed first, and louder); keys 40-59 also sample 0.
  FxInstrument apart{"apart", {{{43, fxRange(0, 59)}, {51, 7}, {kSampleIdGen, 2}},
                               {{43, fxRange(40, 59)}, {kAttenuationGen, 50}, {kSampleIdGen, 0}}}};
  // The same sample twice, both centred: FluidSynth sums the two voices, twice the amplitude.
  FxInstrument twice{"twice", {{{kSampleIdGen, 0}}, {{kSampleIdGen, 0}}}};
  // Five cents apart the two drift in and out of phase: their powers add, 1.41 times.
  FxInstrument detuned{"detuned", {{{kSampleIdGen, 0}}, {{52, 5}, {kSampleIdGen, 0}}}};
  b.instruments = {both, apart, twice, detuned};
  b.presets = {FxPreset{"Both", 0, 0, {{{kInstGen, 0}}}},
               FxPreset{"Apart", 1, 0, {{{kInstGen, 1}}}},
               FxPreset{"Twice", 2, 0, {{{kInstGen, 2}}}},
               FxPreset{"Detuned", 3, 0, {{{kInstGen, 3}}}}};
  SoundFont bank = openBytes(buildSf2(b));

  MelodicResult m = buildMelodic(bank, *bank.findPreset(0, 0), 100, 32);
  ASSERT_EQ(m.inst.samples.size(), 1u);
  double gain = std::pow(10.0, -0.4 * 100 / 200);
  for (std::size_t i = 0; i < 3000; i += 11) {
    ASSERT_NEAR(m.inst.samples[0].pcm[i], a.data[i] + c.data[i] * gain, 1) << "frame " << i;
  }
  EXPECT_TRUE(m.lostLayerKeys.empty());
  MelodicResult t = buildMelodic(bank, *bank.findPreset(0, 2), 100, 32);
  ASSERT_EQ(t.inst.samples.size(), 1u);
  for (std::size_t i = 0; i < 3000; i += 11) {
    ASSERT_NEAR(t.inst.samples[0].pcm[i], 2 * a.data[i], 1) << "frame " << i;
  }
  MelodicResult d = buildMelodic(bank, *bank.findPreset(0, 3), 100, 32);
  ASSERT_EQ(d.inst.samples.size(), 1u);
  for (std::size_t i = 0; i < 3000; i += 11) {
    ASSERT_NEAR(d.inst.samples[0].pcm[i], std::sqrt(2.0) * a.data[i], 1) << "frame " << i;
  }

  MelodicResult f = buildMelodic(bank, *bank.findPreset(0, 1), 100, 32);
  ASSERT_EQ(f.inst.samples.size(), 2u);
  EXPECT_EQ(f.inst.samples[f.inst.keyMap[50]].pcm.size(), 3000u) << "the layer at the key's pitch";
  EXPECT_EQ(f.inst.samples[f.inst.keyMap[30]].pcm.size(), 2000u) << "the only layer";
  const std::vector<int16_t>& mix = f.inst.samples[f.inst.keyMap[50]].pcm;
  auto power = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; i++) sum += double(mix[i]) * mix[i];
    return sum / double(to - from);
  };
  // The fifth's 2000 frames last 1335 at the key's pitch; sample 0 plays 4 dB down (50 cB).
  double own = std::pow(10.0, -0.4 * 50 / 100);
  EXPECT_NEAR(power(0, 1300) / power(1400, 2900), (own + 1) / own, 0.1 * (own + 1) / own);
  EXPECT_TRUE(f.lostLayerKeys.empty());
}

namespace {
// The frames as an Ogg Vorbis stream, encoded by libsndfile through a scratch file.
std::vector<uint8_t> oggOf(const std::vector<int16_t>& frames, int rate) {
  ScratchDir dir;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(dir.file("s.ogg").c_str(), SFM_WRITE, &info);
  if (!f) return {};
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
  sf_close(f);
  return readFileBytes(dir.file("s.ogg"));
}
}  // namespace

// Streams damaged in their headers (each byte of the first pages flipped in turn) are refused
// or decode, and the decoder frees what it allocated either way (the sanitizer build's leak
// check sees every block left behind).
TEST(Sf2Vorbis, DamagedHeadersAreRefusedWithoutALeak) {
  std::vector<uint8_t> ogg = oggOf(fxSine(50, 4000, 12000), 22050);
  ASSERT_GT(ogg.size(), 200u);
  int refused = 0;
  for (std::size_t at = 0; at < 200; ++at) {
    std::vector<uint8_t> damaged = ogg;
    damaged[at] ^= 0xFF;
    std::unique_ptr<ByteSource> src = memorySource(damaged);
    try {
      decodeVorbis(*src, 0, damaged.size(), "smp");
    } catch (const SoundFontError& e) {
      ++refused;
      EXPECT_NE(std::string(e.what()).find("sample \"smp\""), std::string::npos) << e.what();
    }
  }
  EXPECT_GT(refused, 100);
}

// A version 3 bank: its Ogg Vorbis samples decode to the tone they hold, with the loop counted
// in decoded frames, and the XI plays it.
TEST(Sf2Vorbis, CompressedSamplesDecode) {
  std::vector<int16_t> tone = fxSine(50, 22050, 12000);
  FxBank b;
  b.version = 3;
  FxSample s;
  s.ogg = oggOf(tone, 22050);
  ASSERT_FALSE(s.ogg.empty()) << "libsndfile writes no Ogg Vorbis";
  s.loopStart = 10000;
  s.loopEnd = 12000;
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{54, 1}, {kSampleIdGen, 0}}}}};
  b.presets = {FxPreset{"Ogg", 0, 0, {{{kInstGen, 0}}}}};
  SoundFont bank = openBytes(buildSf2(b));
  EXPECT_EQ(bank.version(), 3);
  const SfSample& h = bank.sample(0);
  EXPECT_TRUE(h.compressed());
  EXPECT_EQ(h.end - h.start, 22050u);
  std::vector<int16_t> pcm = bank.pcm(0, 0, 22050);
  double error = 0, signal = 0;
  for (std::size_t i = 0; i < tone.size(); i++) {
    error += (pcm[i] - tone[i]) * double(pcm[i] - tone[i]);
    signal += tone[i] * double(tone[i]);
  }
  EXPECT_LT(error / signal, 0.01) << "the decoded tone is the tone, to lossy coding";

  MelodicResult m = buildMelodic(bank, *bank.findPreset(0, 0), 100, 32);
  ASSERT_EQ(m.inst.samples.size(), 1u);
  EXPECT_TRUE(m.inst.samples[0].loop);
  EXPECT_EQ(m.inst.samples[0].pcm.size(), 12000u);
  EXPECT_EQ(m.inst.samples[0].loopStart, 10000u);

  // A stream cut in half is refused with the sample's name when its data is needed.
  b.samples[0].ogg.resize(40);
  SoundFont cut = openBytes(buildSf2(b));
  try {
    cut.pcm(0, 0, 100);
    ADD_FAILURE() << "a broken stream decoded";
  } catch (const SoundFontError& e) {
    EXPECT_NE(std::string(e.what()).find("Ogg Vorbis data of sample \"smp\""), std::string::npos)
        << e.what();
  }
}
