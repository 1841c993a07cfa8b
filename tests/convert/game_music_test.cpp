// High notes folded into the XM range, and drum kits of several XI files: what the converter
// places with each extension on, what it counts, and that with them off nothing changes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "module_check.h"
#include "scratch.h"
#include "song.h"
#include "xi_builder.h"

namespace {
// A drum kit part: n samples of 16 bytes, the keys given sent to the samples given.
std::string writeKitPart(const ScratchDir& dir, const std::string& name, int samples,
                         const std::vector<std::pair<int, int>>& keys) {
  std::vector<XiSampleDesc> s;
  for (int i = 0; i < samples; ++i) s.push_back(xiSample(name + std::to_string(i), 16));
  std::array<uint8_t, 96> map{};
  for (auto [key, sample] : keys) map[key] = static_cast<uint8_t>(sample);
  std::string path = dir.file(name + ".xi");
  writeXi(path, xiDrumKit(name, s, map));
  return path;
}
}  // namespace

// Notes above the range play as many octaves lower as needed and are counted as folded, not
// lost; their note-offs end them. The drum channel never folds (another key is another drum).
TEST(HighNotes, FoldByOctavesAndCount) {
  struct Case {
    int note;
    int xmNote;  // with folding on; 0: lost to range
  };
  const Case cases[] = {{95, 96}, {96, 85}, {100, 89}, {107, 96}, {108, 85}, {127, 92}};
  for (bool fold : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.note) + (fold ? " folded" : " plain"));
      Song song(4);
      song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, c.note).noteOff(0, 4, 1, c.note);
      song.conv().game.foldHighNotes = fold;
      ASSERT_TRUE(song.convert());
      bool moved = c.note >= 96;
      int expected = fold || !moved ? c.xmNote : 0;
      EXPECT_EQ(song.cell(0, 0, 0)[0], expected);
      EXPECT_EQ(song.cell(0, 4, 0)[0], expected ? 97 : 0);
      EXPECT_EQ(song.conv().stats.lostRange, !fold && moved ? 1u : 0u);
      EXPECT_EQ(song.conv().gameStats.foldedNotes, fold && moved ? 1u : 0u);
    }
  }
}

TEST(HighNotes, DrumChannelKeepsLosingThem) {
  ScratchDir dir;
  Song song(4);
  song.settings->drumChan = 10;
  setField(song.settings->drumInst, writeKitPart(dir, "kit", 2, {{36, 1}}));
  song.noteOn(0, 0, 10, 36).noteOn(0, 1, 10, 100);
  song.conv().game.foldHighNotes = true;
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.conv().stats.lostRange, 1u);
  EXPECT_EQ(song.conv().gameStats.foldedNotes, 0u);
}

// A kit of three parts: the first holds 36 and 38 and a stand-in for 40; the second holds 40
// and 49; the third 51. Each key plays from the part that holds it (the further parts first),
// each part is an instrument of its own, and the unused samples of every part are dropped.
TEST(DrumParts, EachKeyPlaysFromItsPart) {
  ScratchDir dir;
  std::string part1 = writeKitPart(dir, "kit", 3, {{36, 1}, {38, 2}, {40, 2}});
  std::string part2 = writeKitPart(dir, "kit2", 4, {{40, 1}, {49, 2}, {50, 3}});
  std::string part3 = writeKitPart(dir, "kit3", 2, {{51, 1}});
  struct Case {
    bool parts;
    std::array<int, 5> instrument;  // of keys 36, 40, 49, 51, 60 (0: lost)
    uint32_t lostDrums;
    int instruments;
    std::size_t droppedBytes;  // data the drum optimisation leaves out
  };
  const Case cases[] = {{false, {1, 1, 0, 0, 0}, 3, 1, 16}, {true, {1, 2, 2, 3, 0}, 1, 3, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts ? "with parts" : "without");
    std::size_t sizes[2];
    for (int drop = 0; drop < 2; ++drop) {
      Song song(6);
      song.settings->drumChan = 10;
      song.settings->optimization = static_cast<int16_t>(drop ? 2 : 0);
      setField(song.settings->drumInst, part1);
      const int keys[] = {36, 40, 49, 51, 60};
      for (int i = 0; i < 5; ++i) song.noteOn(0, 0, 10, keys[i]).noteOff(0, 2, 10, keys[i]);
      song.conv().game.drumParts = c.parts;
      song.conv().game.drumPartFiles = {part2, part3};
      ASSERT_TRUE(song.convert()) << convErrorText();
      std::array<int, 5> played{};
      for (int e = 0; e < 6; ++e) {
        Cell cell = song.cell(0, 0, e);
        for (int i = 0; i < 5; ++i) {
          if (cell[0] == keys[i] + 1) played[i] = cell[1];
        }
      }
      EXPECT_EQ(played, c.instrument);
      EXPECT_EQ(song.conv().stats.lostDrums, c.lostDrums);
      EXPECT_EQ(song.conv().stats.instruments, c.instruments);
      std::string xm = dir.file("kit.xm");
      ASSERT_TRUE(song.conv().writeXM(xm.c_str())) << convErrorText();
      int samples = c.parts ? 3 + 4 + 2 : 3;
      EXPECT_TRUE(moduleFileMatches(xm, {6, 1, 1, c.instruments, samples}, 0.5));
      sizes[drop] = readFileBytes(xm).size();
    }
    EXPECT_EQ(sizes[0] - sizes[1], c.droppedBytes);
  }
}

TEST(DrumParts, MissingPartFailsTheConversion) {
  ScratchDir dir;
  Song song(4);
  song.settings->drumChan = 10;
  setField(song.settings->drumInst, writeKitPart(dir, "kit", 2, {{36, 1}}));
  song.noteOn(0, 0, 10, 36);
  song.conv().game.drumParts = true;
  song.conv().game.drumPartFiles = {dir.file("absent.xi")};
  EXPECT_FALSE(song.convert());
  EXPECT_EQ(convError(), 2);
  EXPECT_EQ(std::string(convErrorText()),
            "Can't open the instrument file - " + dir.file("absent.xi"));
}

// A loop start inside the 255th pattern, the most a song may have, makes 256 patterns: the
// most the module format holds. Both players load it with every pattern.
TEST(LoopPoints, SplitOfTheLastOfMostPatternsLoads) {
  ScratchDir dir;
  Song song(2);
  writeXi(dir.file("piano.xi"), xiInstrument("Piano", 64));
  song.instrument(0, dir.file("piano.xi")).program(0, 0, 1, 0);
  for (int j = 0; j < 255; ++j) song.noteOn(j, 0, 1, 40 + j % 48).noteOff(j, 2, 1, 40 + j % 48);
  song.control(254, 10, 1, 111, 0);
  song.conv().game.loopPoints = true;
  ASSERT_TRUE(song.convert()) << convErrorText();
  EXPECT_EQ(song.headerField(XmModuleHeader::kSongLength), 256);
  EXPECT_EQ(song.headerField(XmModuleHeader::kPatterns), 256);
  EXPECT_EQ(song.headerField(XmModuleHeader::kRestart), 255);
  std::string xm = dir.file("long.xm");
  ASSERT_TRUE(song.conv().writeXM(xm.c_str())) << convErrorText();
  EXPECT_TRUE(moduleFileMatches(xm, {2, 256, 256, 1, 1}, 0.5));
}

// Kits beside kit 0: 16 (one file), 24 (a one-file kit and a further part) and 26. A program
// change picks its kit, else the first of its group of 8, else kit 0: 17 plays 16, 30 plays 24,
// 41 plays kit 0. A key the picked kit lacks is lost; a kit the song never picks (26) is not
// read, and each kit played is an instrument of the module.
TEST(DrumKits, ProgramChangesOnTheDrumChannelPickKits) {
  ScratchDir dir;
  std::string kit0 = writeKitPart(dir, "kit0", 2, {{36, 1}, {38, 1}});
  std::string kit16 = writeKitPart(dir, "kit16", 2, {{36, 1}});
  std::string kit24 = writeKitPart(dir, "kit24", 2, {{36, 1}, {38, 1}});
  std::string kit24b = writeKitPart(dir, "kit24b", 2, {{38, 1}});
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Song song(8);
    song.settings->drumChan = 10;
    setField(song.settings->drumInst, kit0);
    const int programs[] = {0, 17, 30, 41};
    for (int i = 0; i < 4; ++i) {
      song.program(0, 8 * i, 10, programs[i]).noteOn(0, 8 * i, 10, 36).noteOn(0, 8 * i, 10, 38);
    }
    song.conv().game.drumKits = on;
    song.conv().game.drumParts = on;
    song.conv().game.kits = {{16, {kit16}}, {24, {kit24, kit24b}}, {26, {dir.file("absent.xi")}}};
    ASSERT_TRUE(song.convert()) << convErrorText();
    std::vector<int> played;  // instrument of 36 and 38 after each program change (0: lost)
    for (int i = 0; i < 4; ++i) {
      for (int key : {36, 38}) {
        int instrument = 0;
        for (int e = 0; e < 8; ++e) {
          Cell c = song.cell(0, 8 * i, e);
          if (c[0] == key + 1) instrument = c[1];
        }
        played.push_back(instrument);
      }
    }
    // Table entries in the order of first use: 1 kit 0, 2 kit 16, 3 kit 24 (its one-file kit, for
    // 36), 4 its further part (for 38).
    const std::vector<int> kits = {1, 1, 2, 0, 3, 4, 1, 1}, plain(8, 1);
    EXPECT_EQ(played, on ? kits : plain);
    EXPECT_EQ(song.conv().stats.lostDrums, on ? 1u : 0u);
    EXPECT_EQ(song.conv().stats.instruments, on ? 4 : 1);
    const std::vector<int> picked = {0, 16, 24}, none;
    EXPECT_EQ(song.conv().gameStats.kitsPlayed, on ? picked : none);
    std::string xm = dir.file("kits.xm");
    ASSERT_TRUE(song.conv().writeXM(xm.c_str())) << convErrorText();
    EXPECT_TRUE(moduleFileMatches(xm, {8, 1, 1, on ? 4 : 1, on ? 8 : 2}, 0.5));
  }
}

TEST(DrumKits, AMissingKitFileFailsTheConversion) {
  ScratchDir dir;
  Song song(4);
  song.settings->drumChan = 10;
  setField(song.settings->drumInst, writeKitPart(dir, "kit", 2, {{36, 1}}));
  song.program(0, 0, 10, 16).noteOn(0, 0, 10, 36);
  song.conv().game.drumKits = true;
  song.conv().game.kits = {{16, {dir.file("absent.xi")}}};
  EXPECT_FALSE(song.convert());
  EXPECT_EQ(std::string(convErrorText()),
            "Can't open the instrument file - " + dir.file("absent.xi"));
}

// Instruments no note plays leave the module: a program changed to but never played, and the
// drum kit whose only note plays from its further part (its instrument stays in the table
// without the extension). The notes' instrument numbers close up; with it off nothing changes.
TEST(UnusedInstruments, InstrumentsNoNotePlaysAreLeftOut) {
  ScratchDir dir;
  std::string kit = writeKitPart(dir, "kit", 2, {{36, 1}, {40, 1}});
  std::string part2 = writeKitPart(dir, "kit2", 2, {{40, 1}});
  writeXi(dir.file("piano.xi"), xiInstrument("Piano", 64));
  writeXi(dir.file("organ.xi"), xiInstrument("Organ", 64));
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Song song(4);
    song.midi = std::make_unique<MIDIfile>(*song.settings, [on] {
      Extensions x;
      x.set(Ext::UnusedInstruments, on ? 1 : 0);
      return x;
    }());
    song.midi->blockAt(0);
    song.settings->drumChan = 10;
    setField(song.settings->drumInst, kit);
    song.instrument(0, dir.file("piano.xi")).instrument(3, dir.file("organ.xi"));
    song.program(0, 0, 1, 3).program(0, 0, 2, 0).program(0, 0, 10, 0);
    song.noteOn(0, 1, 2, 60).noteOn(0, 1, 10, 40);
    song.conv().game.drumParts = true;
    song.conv().game.drumPartFiles = {part2};
    ASSERT_TRUE(song.convert()) << convErrorText();
    // Table without it: 1 organ (never played), 2 piano, 3 kit, 4 part 2.
    EXPECT_EQ(song.conv().stats.instruments, on ? 2 : 4);
    EXPECT_EQ(song.cell(0, 1, 0)[1], on ? 1 : 2);
    EXPECT_EQ(song.cell(0, 1, 1)[1], on ? 2 : 4);
    EXPECT_EQ(song.conv().gameStats.partInModule[1], true);
    std::string xm = dir.file("song.xm");
    ASSERT_TRUE(song.conv().writeXM(xm.c_str())) << convErrorText();
    EXPECT_TRUE(moduleFileMatches(xm, {4, 1, 1, on ? 2 : 4, on ? 3 : 6}, 0.5));
  }
}

// The notes each instrument of the module is played with, filed under the numbers that
// UnusedInstruments leaves (the organ changed to but never played goes, so the piano becomes
// instrument 1): the writer leaves out the data of the piano's sample for the keys no note
// reaches, and the module is smaller by it. Off, nothing is filed and the module keeps it.
TEST(UnusedSamples, SamplesNoNoteReachesLoseTheirData) {
  ScratchDir dir;
  XiDesc piano = xiInstrument("Piano", 64);
  piano.samples.push_back(xiSample("high", 1000));
  for (int n = 60; n < 96; ++n) piano.sampleMap[n] = 1;
  writeXi(dir.file("piano.xi"), piano);
  writeXi(dir.file("organ.xi"), xiInstrument("Organ", 64));
  std::vector<uintmax_t> sizes;
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Song song(4);
    song.midi = std::make_unique<MIDIfile>(*song.settings, [on] {
      Extensions x;
      x.set(Ext::UnusedInstruments, 1);
      x.set(Ext::UnusedSamples, on ? 1 : 0);
      return x;
    }());
    song.midi->blockAt(0);
    song.instrument(0, dir.file("piano.xi")).instrument(3, dir.file("organ.xi"));
    song.program(0, 0, 1, 3).program(0, 0, 2, 0);
    song.noteOn(0, 1, 2, 48).noteOn(0, 2, 2, 50);
    ASSERT_TRUE(song.convert()) << convErrorText();
    ASSERT_EQ(song.conv().playedNotes.size(), on ? 128u : 0u);
    if (on) {
      EXPECT_EQ(song.conv().playedNotes[0], XmNoteSet().set(48).set(50));
      EXPECT_TRUE(song.conv().playedNotes[1].none());
    }
    std::string xm = dir.file("song.xm");
    ASSERT_TRUE(song.conv().writeXM(xm.c_str())) << convErrorText();
    EXPECT_TRUE(moduleFileMatches(xm, {4, 1, 1, 1, 2}, 0.5));
    sizes.push_back(std::filesystem::file_size(xm));
  }
  EXPECT_EQ(sizes[0] - sizes[1], 1000u);
}
