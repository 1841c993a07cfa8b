// The split drum kit: every key of a 47-key kit gets a sample of its own, in as few XI files as
// 15 sounds a file allow; rendered key by key, each part plays what FluidSynth plays for that
// key (pitch class and level); the tool names the parts in the patch file, and the converter,
// with its drum-parts setting, plays the whole kit from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "drum_kit.h"
#include "drum_parts.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "module_check.h"
#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"

namespace fs = std::filesystem;

namespace {
constexpr uint16_t kSampleIdGen = 53, kKeyRangeGen = 43, kInstGen = 41;
constexpr uint16_t kCoarseTuneGen = 51, kPanGen = 17, kAttenuationGen = 48;
constexpr uint16_t kSampleModesGen = 54;
constexpr int kFirstKey = 35, kLastKey = 81;  // the General MIDI kit

// Each key's own tuning (0..11 semitones), level (0..180 cB) and pan (a little right, so that no
// two keys share a sound): a stand-in plays another pitch class or level, so it shows.
int tuningOf(int key) { return key * 5 % 12; }
int panOf(int key) { return key; }
int attenuationOf(int key) { return key % 4 * 60; }

// Bank 128 preset 0: one zone per key of the kit over a looped sine of 441 Hz (root 69).
FxBank kitBank() {
  FxBank b;
  FxSample sine;
  sine.name = "sine";
  sine.data = fxSine(50, 4000);
  sine.root = 69;
  sine.loopStart = 1000;
  sine.loopEnd = 1100;
  b.samples = {sine};
  FxInstrument kit;
  kit.name = "kit";
  for (int k = kFirstKey; k <= kLastKey; k++) {
    kit.zones.push_back({{kKeyRangeGen, fxRange(k, k)},
                         {kAttenuationGen, uint16_t(attenuationOf(k))},
                         {kCoarseTuneGen, uint16_t(tuningOf(k))},
                         {kPanGen, uint16_t(panOf(k))},
                         {kSampleModesGen, 1},
                         {kSampleIdGen, 0}});
  }
  b.instruments = {kit};
  FxPreset p;
  p.name = "Kit";
  p.bank = 128;
  p.zones = {{{kInstGen, 0}}};
  b.presets = {p};
  return b;
}

// A format-0 file (FluidSynth reads it) or format-1 file: one drum note held for half a second.
Bytes drumNote(int key) {
  uint8_t k = static_cast<uint8_t>(key);
  return SmfBuilder().division(96).track({{0, {0x99, k, 100}}, {96, {0x89, k, 0}},
                                          {0, smf::endOfTrack()}}).bytes();
}

// The window from 0.1 s on: its level in dB and the pitch class (0..11, C = 0) of its
// fundamental, searched within five semitones of the note the key should sound.
struct Heard {
  double db = -200;
  int pitchClass = -1;
};
Heard hear(const std::vector<float>& x, int note) {
  const std::size_t from = kRenderRate / 10, n = 4096;
  double period = kRenderRate / (440.0 * std::pow(2.0, (note - 69) / 12.0));
  Heard h;
  if (x.size() < from + n + static_cast<std::size_t>(period * 1.4) + 2) return h;
  double sum = 0;
  for (std::size_t i = from; i < from + n; i++) sum += double(x[i]) * x[i];
  if (sum <= 0) return h;
  h.db = 10 * std::log10(sum / n);
  double lag = bestLag(x, from, n, int(period * 0.74), int(period * 1.34) + 1);
  int heard = static_cast<int>(std::lround(69 + 12 * std::log2(kRenderRate / lag / 440.0)));
  h.pitchClass = (heard % 12 + 12) % 12;
  return h;
}

// The XI file and key map of the part that plays a key: the further parts first, as the
// converter looks them up, then the first part.
std::string partFileOf(const std::vector<std::string>& parts, const std::string& first, int key) {
  for (const std::string& p : parts) {
    if (readFileBytes(p)[66 + key] != 0) return p;
  }
  return readFileBytes(first)[66 + key] != 0 ? first : "";
}
}  // namespace

// Every key of the kit is held with its own sound by exactly one file, in 1 + 3 files.
TEST(Sf2SplitKit, EveryKeyItsOwnSoundInFewestParts) {
  ScratchDir dir;
  writeFileBytes(dir.file("kit.sf2"), buildSf2(kitBank()));
  SoundFont bank(dir.file("kit.sf2"));
  const SfPreset* preset = bank.findPreset(128, 0);
  ASSERT_NE(preset, nullptr);
  std::vector<SfZone> zones = bank.zones(*preset);
  DrumPlan first = planDrumKit(bank, zones, 100);
  std::vector<DrumPartPlan> parts = planDrumParts(bank, zones, 100, first);
  ASSERT_EQ(parts.size(), 3u) << "47 keys: 15 in the first part, then 15, 15 and 2";
  for (int k = kFirstKey; k <= kLastKey; k++) {
    SampleVariant own = stereoVariant(bank, zones, chooseZone(bank, zones, k, 100), true, k, 100);
    int holders = first.keyMap[k] && first.sounds[first.keyMap[k] - 1] == own ? 1 : 0;
    for (const DrumPartPlan& p : parts) {
      ASSERT_LE(p.sounds.size(), 15u);
      if (p.keyMap[k] == 0) continue;
      EXPECT_EQ(p.sounds[p.keyMap[k] - 1], own) << "key " << k;
      ++holders;
    }
    EXPECT_EQ(holders, 1) << "key " << k;
  }
}

// The tool writes the parts and names them; rendered key by key, the part holding each key plays
// FluidSynth's pitch class at FluidSynth's level (within 1.5 dB, after the one offset between
// the two renderers); the converter plays every key, each part an instrument of its own; a set
// built again without the split names no parts.
TEST(Sf2SplitKit, ToolWritesPartsThatPlayEveryKeyAsFluidSynthDoes) {
  ScratchDir dir;
  std::string bankPath = dir.file("kit.sf2");
  writeFileBytes(bankPath, buildSf2(kitBank()));
  std::string cmd = std::string("'") + SF2XI_TOOL + "' --split-kit --programs 0 '" + bankPath +
                    "' '" + dir.file("gm") + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string patch = dir.file("gm/gm.mxp");
  std::vector<std::string> parts = readDrumParts(patch);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], dir.file("gm/drums2.xi"));
  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  ASSERT_TRUE(ReadPatchFile(patch, *settings));
  std::string first = settings->drumInst;

  bool fluid = fluidSynthInstalled();
  std::vector<double> offsets;
  for (int k = kFirstKey; k <= kLastKey && fluid; k++) {
    SCOPED_TRACE("key " + std::to_string(k));
    std::string file = partFileOf(parts, first, k);
    ASSERT_FALSE(file.empty());
    int note = k + tuningOf(k);
    Heard ours = hear(xiRender(file, k, 0.5), note),
          theirs = hear(fluidRender(dir, bankPath, drumNote(k)), note);
    EXPECT_EQ(ours.pitchClass, note % 12);
    EXPECT_EQ(ours.pitchClass, theirs.pitchClass);
    offsets.push_back(ours.db - theirs.db);
  }
  if (fluid) {
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    for (std::size_t i = 0; i < offsets.size(); i++) {
      EXPECT_NEAR(offsets[i], median, 1.5) << "key " << kFirstKey + i;
    }
  }

  // The whole kit in one song, converted with the parts.
  SmfTrack drums;
  for (int k = kFirstKey; k <= kLastKey; k++) {
    drums.push_back({0, {0x99, uint8_t(k), 100}});
    drums.push_back({24, {0x89, uint8_t(k), 0}});
  }
  drums.push_back({0, smf::endOfTrack()});
  writeFileBytes(dir.file("kit.mid"),
                 SmfBuilder().division(96).track({{0, smf::endOfTrack()}}).track(drums).bytes());
  settings->channels = 4;
  settings->optimization = 3;
  MIDIfile midi(*settings);
  ASSERT_TRUE(midi.load(dir.file("kit.mid").c_str()));
  ConvXM conv(midi, *settings);
  conv.game.drumParts = true;
  conv.game.drumPartFiles = parts;
  ASSERT_TRUE(conv.convert()) << convErrorText();
  EXPECT_EQ(conv.stats.lostDrums, 0u);
  EXPECT_EQ(conv.stats.notes, 47u);
  EXPECT_EQ(conv.stats.instruments, 4);
  ASSERT_TRUE(conv.writeXM(dir.file("kit.xm").c_str())) << convErrorText();
  EXPECT_TRUE(moduleFileMatches(dir.file("kit.xm"),
                                {4, conv.stats.patterns, conv.stats.length, 4, 16 + 16 + 16 + 3},
                                2.0));

  // Built again without the split, the set names no parts of the older kit.
  cmd = std::string("'") + SF2XI_TOOL + "' --no-split-kit --programs 0 '" + bankPath + "' '" +
        dir.file("gm") + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(readDrumParts(patch).empty());
}

namespace {
// The kit bank with further kits: 8 Room, which plays as Standard; 16 Power, Standard with key
// 60 an octave lower; 17, which plays as Power; 25, which plays as Standard although its group
// (24) is not in the bank.
FxBank kitsBank() {
  FxBank b = kitBank();
  FxInstrument power = b.instruments[0];
  power.name = "power";
  for (FxZone& z : power.zones) {
    if (z[0].second == fxRange(60, 60)) z[2].second = uint16_t(-12);
  }
  b.instruments.push_back(power);
  b.presets.push_back({"Room", 8, 128, {{{kInstGen, 0}}}});
  b.presets.push_back({"Power", 16, 128, {{{kInstGen, 1}}}});
  b.presets.push_back({"Power 2", 17, 128, {{{kInstGen, 1}}}});
  b.presets.push_back({"TR-808", 25, 128, {{{kInstGen, 0}}}});
  return b;
}
}  // namespace

// By default the set holds every kit that plays otherwise than the kit a player falls back to,
// each split, a part equal to another kit's kept once; --kit keeps one kit, --no-split-kit writes
// each kit as one file, and either leaves no key of the older set behind.
TEST(Sf2SplitKit, EveryKitOfTheBankWithItsParts) {
  ScratchDir dir;
  std::string bankPath = dir.file("kits.sf2");
  writeFileBytes(bankPath, buildSf2(kitsBank()));
  auto build = [&](const std::string& options) {
    std::string cmd = std::string("'") + SF2XI_TOOL + "' --programs 0 " + options + " '" +
                      bankPath + "' '" + dir.file("gm") + "' >" + dir.file("out.txt");
    return std::system(cmd.c_str());
  };
  std::string patch = dir.file("gm/gm.mxp");
  ASSERT_EQ(build(""), 0);
  std::vector<std::string> parts = readDrumParts(patch);
  std::vector<DrumKitFiles> kits = readDrumKits(patch);
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_EQ(kits.size(), 1u) << readFileText(dir.file("out.txt"));
  EXPECT_EQ(kits[0].program, 16);
  EXPECT_EQ(kits[0].inst, dir.file("gm/drums.xi")) << "key 60 is not in the first part";
  ASSERT_EQ(kits[0].parts.size(), 3u);
  for (std::size_t i = 0; i < parts.size(); i++) {
    bool holds60 = readFileBytes(parts[i])[66 + 60] != 0;
    EXPECT_EQ(kits[0].parts[i] == parts[i], !holds60) << "part " << i + 2;
    if (holds60) {
      EXPECT_EQ(kits[0].parts[i], dir.file("gm/drums-k16-" + std::to_string(i + 2) + ".xi"));
    }
  }
  std::string text = readFileText(dir.file("out.txt"));
  EXPECT_NE(text.find("Room                 (kit 8) plays as kit 0: not written"), std::string::npos)
      << text;
  EXPECT_NE(text.find("(kit 17) plays as kit 16: not written"), std::string::npos);
  EXPECT_NE(text.find("(kit 25) plays as kit 0: not written"), std::string::npos);

  ASSERT_EQ(build("--no-split-kit"), 0);
  EXPECT_TRUE(readDrumParts(patch).empty());
  kits = readDrumKits(patch);
  ASSERT_EQ(kits.size(), 1u);
  EXPECT_EQ(kits[0].inst, dir.file("gm/drums.xi")) << "key 60 has a stand-in in both";
  EXPECT_TRUE(kits[0].parts.empty());

  ASSERT_EQ(build("--kit 16"), 0);
  EXPECT_TRUE(readDrumKits(patch).empty());
  EXPECT_EQ(readDrumParts(patch).size(), 3u);
  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  ASSERT_TRUE(ReadPatchFile(patch, *settings));
  EXPECT_EQ(std::string(settings->drumInst), dir.file("gm/drums.xi"));
}
