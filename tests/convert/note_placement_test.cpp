// Note placement, channel allocation, instruments, key-offs and the lost-note counters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/conv_error.h"
#include "scratch.h"
#include "song.h"
#include "xi_builder.h"

namespace {

// The five bytes are note, instrument, volume, effect and parameter, in that order. Comparing a
// whole cell with this also catches a stray volume or effect that a check of the note alone would
// miss.
const Cell kEmpty = {0, 0, 0, 0, 0};


// The array ends at its first 0, so entries have to be stored as program + 1; otherwise program 0
// could not be told from the end of the list.
std::vector<int> undefinedPrograms(const ConvStats& s) {
  std::vector<int> list;
  for (uint8_t p : s.undefinedPrograms) {
    if (p == 0) break;
    list.push_back(p);
  }
  return list;
}

// A drum kit whose key map sends the given keys to the given samples, written into dir.
std::string writeDrumKit(const ScratchDir& dir, int samples,
                         const std::vector<std::pair<int, int>>& keys) {
  std::vector<XiSampleDesc> s;
  for (int i = 0; i < samples; ++i) s.push_back(xiSample("drum" + std::to_string(i), 16));
  // Keys that are not listed stay at sample 0, which the converter counts as no drum. The array
  // has 96 entries, so a key must be below 96.
  std::array<uint8_t, 96> map{};
  // The sample number is not checked against the sample count, which lets a test map a key past
  // the end of the kit.
  for (auto [key, sample] : keys) map[key] = static_cast<uint8_t>(sample);
  std::string path = dir.file("drums.xi");
  writeXi(path, xiDrumKit("Kit", s, map));
  return path;
}

}  // namespace

TEST(NotePlacement, ProgramNoteAndKeyOff) {
  Song song(4);
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, 60, 127).noteOff(0, 4, 1, 60);
  ASSERT_TRUE(song.convert());
  const ConvStats& s = song.conv().stats;
  // An entry holds the program number + 1, so program 0 gives 1 and an unused entry stays 0.
  EXPECT_EQ(s.instrumentTable[1], 1);
  EXPECT_EQ(s.instrumentTable[2], 0);
  // Key 60 is stored as 61 because 0 means an empty note cell. Velocity 127 at the default volume
  // gives 0x4F, which is 0x10 + 63. Effect 8 with 129 is the default pan.
  EXPECT_EQ(song.cell(0, 0, 0), (Cell{61, 1, 0x4F, 8, 129}));
  // 97 is the key-off note; its cell carries no instrument, volume or effect.
  EXPECT_EQ(song.cell(0, 4, 0), (Cell{97, 0, 0, 0, 0}));
  for (int r : {1, 2, 3, 5}) EXPECT_EQ(song.cell(0, r, 0), kEmpty) << "row " << r;
  for (int e : {1, 2, 3}) EXPECT_EQ(song.cell(0, 0, e), kEmpty) << "channel " << e;
  EXPECT_EQ(s.notes, 1u);
  EXPECT_EQ(s.instruments, 1);
  EXPECT_EQ(song.headerField(XmModuleHeader::kInstruments), 1);
  EXPECT_EQ(song.headerField(XmModuleHeader::kChannels), 4);
  EXPECT_EQ(s.length, 1);
  EXPECT_EQ(s.patterns, 1);
}

// Each case builds a song on MIDI channel 1 and expects the counters of the pass.
TEST(NotePlacement, LostNoteCounters) {
  // A lost note raises just one of these counters, so the numbers of a case add up to its sounding
  // note-ons. Drum losses have no field because they must be 0 in every case.
  struct Counts {
    uint32_t notes, noInstrument, range, zeroVolume, channels;
  };
  struct Case {
    const char* name;
    int width;
    std::function<void(Song&)> build;
    Counts expected;
  };
  const Case cases[] = {
      {"note 96 and up, note-off ignored", 4,
       [](Song& s) { s.noteOn(0, 0, 1, 96).noteOn(0, 0, 1, 127).noteOff(0, 1, 1, 96); },
       {0, 0, 2, 0, 0}},
      {"main volume 0 silences every later note", 4,
       [](Song& s) { s.control(0, 0, 1, 7, 0).noteOn(0, 1, 1, 60).noteOn(0, 2, 1, 62); },
       {0, 0, 0, 2, 0}},
      {"volume rises again", 4,
       [](Song& s) {
         // Volume is taken when a note starts: the note in row 1 is lost, and the one in row 3 is
         // placed because row 2 raised the volume first.
         s.control(0, 0, 1, 7, 0).noteOn(0, 1, 1, 60).control(0, 2, 1, 7, 100).noteOn(0, 3, 1, 62);
       },
       {1, 0, 0, 1, 0}},
      {"controller 255 wraps to a stored volume of 0", 4,
       [](Song& s) { s.control(0, 0, 1, 7, 255).noteOn(0, 1, 1, 60); },
       {0, 0, 0, 1, 0}},
      {"low velocity with low expression gives volume 0", 4,
       [](Song& s) { s.control(0, 0, 1, 11, 0).noteOn(0, 1, 1, 60, 100); },
       {0, 0, 0, 1, 0}},
      {"no program change on channel 2", 4, [](Song& s) { s.noteOn(0, 0, 2, 60); },
       {0, 1, 0, 0, 0}},
      {"program without XI file", 4,
       [](Song& s) { s.program(0, 0, 1, 5).noteOn(0, 1, 1, 60).noteOn(0, 2, 1, 61); },
       {0, 2, 0, 0, 0}},
      {"program 128 or more names no instrument", 4,
       [](Song& s) { s.instrument(0).program(0, 0, 1, 200).noteOn(0, 1, 1, 60); },
       {0, 1, 0, 0, 0}},
      {"three overlapping notes on two channels", 2,
       [](Song& s) { s.noteOn(0, 0, 1, 60).noteOn(0, 1, 1, 62).noteOn(0, 2, 1, 64); },
       {2, 0, 0, 0, 1}},
      {"mask permits no channel of the module", 4,
       [](Song& s) {
         // Clearing bits 0-3 removes all four channels of this module. The bits still set name
         // channels the module does not have, so the note counts as lost for want of a channel.
         s.settings->cflags[0] = 0xFFFFFFF0u;
         s.noteOn(0, 0, 1, 60);
       },
       {0, 0, 0, 0, 1}},
      {"velocity 0 ends the note, so the channel is free again", 1,
       [](Song& s) { s.noteOn(0, 0, 1, 60).noteOn(0, 1, 1, 60, 0).noteOn(0, 2, 1, 62); },
       {2, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Song song(c.width);
    // This runs before the case's own events, so a case can replace the program on channel 1 by
    // sending another one. Programs 5 and 200 then leave the channel without an instrument instead
    // of falling back to program 0.
    song.instrument(0).program(0, 0, 1, 0);
    c.build(song);
    ASSERT_TRUE(song.convert()) << c.name;
    const ConvStats& s = song.conv().stats;
    EXPECT_EQ(s.notes, c.expected.notes) << c.name;
    EXPECT_EQ(s.lostNoInstrument, c.expected.noInstrument) << c.name;
    EXPECT_EQ(s.lostRange, c.expected.range) << c.name;
    EXPECT_EQ(s.lostZeroVolume, c.expected.zeroVolume) << c.name;
    EXPECT_EQ(s.lostChannels, c.expected.channels) << c.name;
    EXPECT_EQ(s.lostDrums, 0u) << c.name;
  }
}

TEST(NotePlacement, UndefinedProgramsListedOnceInOrder) {
  Song song(4);
  song.instrument(3);
  song.program(0, 0, 1, 7).program(0, 1, 2, 3).program(0, 2, 3, 0).program(0, 3, 1, 7);
  song.program(0, 4, 1, 127).program(0, 5, 1, 150);
  ASSERT_TRUE(song.convert());
  // Programs 7, 0 and 127 appear as 8, 1 and 128 in order of first use. The second change to 7
  // adds nothing, and 150 is left out because it is past the last program, 127.
  EXPECT_EQ(undefinedPrograms(song.conv().stats), (std::vector<int>{8, 1, 128}));
  // Program 3 is the only one with a file. It takes instrument 1 although program 7 came before
  // it, so undefined programs use up no instrument number.
  EXPECT_EQ(song.conv().stats.instrumentTable[1], 4);
}

TEST(NotePlacement, ProgramsWithTheSameFileShareOneInstrument) {
  Song song(4);
  song.instrument(0, "piano.xi").instrument(1, "piano.xi").instrument(2, "Piano.xi");
  song.program(0, 0, 1, 0).program(0, 0, 2, 1).program(0, 0, 3, 2);
  song.noteOn(0, 1, 1, 60).noteOn(0, 1, 2, 62).noteOn(0, 1, 3, 64);
  ASSERT_TRUE(song.convert());
  const ConvStats& s = song.conv().stats;
  // The entry names the first program that brought the file in. Program 1 finds the same file name
  // and gets no entry of its own, so the next entry belongs to program 2 and holds 3.
  EXPECT_EQ(s.instrumentTable[1], 1);
  EXPECT_EQ(s.instrumentTable[2], 3);  // file names compare with case
  EXPECT_EQ(s.instruments, 2);
  EXPECT_EQ(song.cell(0, 1, 0)[1], 1);
  EXPECT_EQ(song.cell(0, 1, 1)[1], 1);
  EXPECT_EQ(song.cell(0, 1, 2)[1], 2);
}

// Programs 0..126 fill entries 1..127. Then a new program gets instrument 0 and is not listed
// as undefined; a program sharing an existing file still finds its instrument; the drum kit
// finds no entry either.
TEST(NotePlacement, FullInstrumentTable) {
  // The first 127 programs are the same in every case; the fields describe only the last request,
  // made when no entry is left.
  struct Case {
    const char* name;
    const char* file127;  // empty: a file of its own
    bool drums;
    uint32_t notes, lostNoInstrument;
    int instrument;  // of the placed note
  };
  const Case cases[] = {
      {"a new program", "", false, 0, 1, 0},
      {"a program sharing a file", "program3.xi", false, 1, 0, 4},
      {"the drum kit", "", true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Song song(4);
    // One program change per row: program 126 lands in pattern 126 / 64 = 1, row 126 % 64 = 62.
    // That leaves row 63 for the request under test, after the table has filled.
    for (int p = 0; p < 127; ++p) {
      song.instrument(p).program(p / 64, p % 64, 1, p);
    }
    song.instrument(127, c.file127);
    if (c.drums) {
      song.settings->drumChan = 10;
      // The kit has to be a readable file, since a kit that cannot be read makes the whole
      // conversion fail instead of losing one note.
      setField(song.settings->drumInst, writeDrumKit(dir, 1, {{36, 1}}));
      song.noteOn(1, 63, 10, 36);
    } else {
      song.program(1, 63, 2, 127).noteOn(1, 63, 2, 60);
    }
    ASSERT_TRUE(song.convert()) << c.name;
    const ConvStats& s = song.conv().stats;
    // The last entry still belongs to program 126, stored as 127, so the late request has not
    // overwritten it.
    EXPECT_EQ(s.instrumentTable[127], 127) << c.name;
    EXPECT_EQ(s.instruments, 127) << c.name;
    EXPECT_EQ(s.notes, c.notes) << c.name;
    EXPECT_EQ(s.lostNoInstrument, c.lostNoInstrument) << c.name;
    // A lost note writes nothing, so the expected instrument is 0. With the shared file it is 4,
    // the entry program 3 took.
    EXPECT_EQ(song.cell(1, 63, 0)[1], c.instrument) << c.name;
    EXPECT_TRUE(undefinedPrograms(s).empty()) << c.name;
  }
}

TEST(NotePlacement, ChannelChoice) {
  Song song(4);
  song.instrument(0).program(0, 0, 1, 0).program(0, 0, 2, 0).program(0, 0, 5, 0);
  // MIDI channel 1 holds XM channels 0-2, so channel 2's first note takes XM channel 3.
  song.noteOn(0, 0, 1, 60).noteOn(0, 0, 1, 61).noteOn(0, 0, 1, 62).noteOn(0, 0, 2, 70);
  // Everything is released in row 1, so the choice in row 3 depends on preference and mask, not on
  // which channels are busy.
  song.noteOff(0, 1, 1, 60).noteOff(0, 1, 1, 61).noteOff(0, 1, 1, 62).noteOff(0, 1, 2, 70);
  // All free again: channel 2 gets XM channel 3 back, channel 5 the lowest its mask permits.
  song.settings->cflags[4] = 0b0110;
  song.noteOn(0, 3, 2, 71).noteOn(0, 3, 5, 80);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 3)[0], 71);
  // Key 71 is stored as 72. XM channels 0-2 are free as well, so this fails if the converter just
  // takes the lowest free channel.
  EXPECT_EQ(song.cell(0, 3, 3)[0], 72);
  EXPECT_EQ(song.cell(0, 3, 1)[0], 81);
  EXPECT_EQ(song.cell(0, 3, 0), kEmpty);
  EXPECT_EQ(song.conv().stats.notes, 6u);
}

TEST(NotePlacement, SameNoteTwiceTakesTwoChannels) {
  Song song(4);
  song.instrument(0).program(0, 0, 1, 0);
  // The second note-on neither restarts nor ends the first. Each note-off ends one of the two, so
  // two are needed to silence both.
  song.noteOn(0, 0, 1, 60).noteOn(0, 1, 1, 60).noteOff(0, 2, 1, 60).noteOff(0, 4, 1, 60);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0)[0], 61);
  EXPECT_EQ(song.cell(0, 1, 1)[0], 61);
  EXPECT_EQ(song.cell(0, 2, 0)[0], 97);  // the first note-off ends the lower channel
  EXPECT_EQ(song.cell(0, 4, 1)[0], 97);
}

TEST(NotePlacement, KeyOffWaitsForAnEmptyNoteCell) {
  Song song(2);
  song.instrument(0).program(0, 0, 1, 0);
  // The key-off cannot share the cell that holds note 61 in row 5, so it is written to row 6.
  song.noteOn(0, 5, 1, 60).noteOff(0, 5, 1, 60);    // starts and ends in one row
  // The row after 63 is row 0 of the next pattern, so a waiting key-off must survive the change of
  // pattern.
  song.noteOn(0, 63, 1, 62).noteOff(0, 63, 1, 62);  // the same at the end of a pattern
  // A second pattern must exist, or the key-off from row 63 would have no row to go to.
  song.patterns(2);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 5, 0)[0], 61);
  EXPECT_EQ(song.cell(0, 6, 0), (Cell{97, 0, 0, 0, 0}));
  EXPECT_EQ(song.cell(0, 63, 0)[0], 63);
  EXPECT_EQ(song.cell(1, 0, 0)[0], 97);
}

TEST(NotePlacement, NewNoteDropsAWaitingKeyOff) {
  Song song(1);
  song.instrument(0).program(0, 0, 1, 0);
  // The note-off in row 5 frees the only channel while its key-off still waits for row 6. The new
  // note takes that cell, and the waiting key-off is dropped.
  song.noteOn(0, 5, 1, 60).noteOff(0, 5, 1, 60).noteOn(0, 6, 1, 64).noteOff(0, 9, 1, 64);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 6, 0)[0], 65);
  // A key-off that kept waiting would land here and cut key 64 after one row, instead of in row 9.
  EXPECT_EQ(song.cell(0, 7, 0)[0], 0);
  EXPECT_EQ(song.cell(0, 9, 0)[0], 97);
}

// Note 0 marks a free channel, so a MIDI note 0 leaves its channel free at once.
TEST(NotePlacement, MidiNoteZeroLeavesItsChannelFree) {
  Song song(2);
  song.instrument(0).program(0, 0, 1, 0);
  // No note-off is sent. The second note still goes to XM channel 0 and not to the free channel 1,
  // which shows that the first one does not hold its channel.
  song.noteOn(0, 0, 1, 0).noteOn(0, 1, 1, 50);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0)[0], 1);
  EXPECT_EQ(song.cell(0, 1, 0)[0], 51);
}

TEST(NotePlacement, EmptyPatternsAreListed) {
  Song song(2);
  song.patterns(3);
  ASSERT_TRUE(song.convert());
  for (int j = 0; j < 3; ++j) {
    // The patterns are identical, so the orders 0, 1, 2 hold only while pattern sharing is off in
    // the settings Song starts with.
    EXPECT_EQ(song.order(j), j);
    for (int r = 0; r < 64; ++r) EXPECT_EQ(song.cell(j, r, 1), kEmpty);
  }
  EXPECT_EQ(song.conv().stats.length, 3);
  EXPECT_EQ(song.conv().stats.instruments, 0);
}

TEST(NotePlacement, MoreThan255PatternsRefused) {
  Song song(2);
  song.patterns(256);
  // The error code outlives a conversion, so it is cleared first; otherwise an older 4 could
  // satisfy the check below.
  setConvError(0);
  EXPECT_FALSE(song.convert());
  EXPECT_EQ(convError(), 4);
  EXPECT_TRUE(song.conv().patterns.empty());

  Song fits(2);
  // 255 patterns is the largest accepted count, and the last one has number 254.
  fits.patterns(255);
  ASSERT_TRUE(fits.convert());
  EXPECT_EQ(fits.order(254), 254);
}

TEST(DrumChannel, KitNotesSamplesAndPan) {
  ScratchDir dir;
  Song song(4);
  song.settings->drumChan = 10;
  // Kit of 5 samples: key 36 -> 1, 38 -> 3, 40 -> 0 (no drum), 42 -> 20 (past the 16 samples).
  setField(song.settings->drumInst, writeDrumKit(dir, 5, {{36, 1}, {38, 3}, {42, 20}}));
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, 60);
  song.noteOn(0, 1, 10, 36).noteOn(0, 1, 10, 38).noteOn(0, 1, 10, 40).noteOn(0, 1, 10, 42);
  // Key 40 never got a channel, so its note-off must not produce a key-off anywhere.
  song.noteOff(0, 2, 10, 36).noteOff(0, 2, 10, 40);
  ASSERT_TRUE(song.convert());
  const ConvStats& s = song.conv().stats;
  // 200 marks the drum kit. It cannot be mistaken for a program, because those are stored as 1 to
  // 128.
  EXPECT_EQ(s.instrumentTable[2], 200);
  // The three are the melodic key 60 and the drums 36 and 38. Keys 40 and 42 are counted as lost
  // drums.
  EXPECT_EQ(s.notes, 3u);
  EXPECT_EQ(s.lostDrums, 2u);
  EXPECT_EQ(song.cell(0, 1, 1), (Cell{37, 2, 0x4F, 0, 0}));  // no pan for drums
  EXPECT_EQ(song.cell(0, 1, 2), (Cell{39, 2, 0x4F, 0, 0}));
  EXPECT_EQ(song.cell(0, 2, 1)[0], 97);
  EXPECT_EQ(song.cell(0, 2, 3), kEmpty);
  const std::vector<int> used(s.drumSampleUsed, s.drumSampleUsed + 16);
  // The key map's value is the index here: 36 marks sample 1 and 38 marks sample 3. Samples 0, 2
  // and 4 exist but go unused. Marks 5 to 15 are set because a kit of 5 samples does not have
  // them.
  EXPECT_EQ(used, (std::vector<int>{0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // The key map is kept as read, including the 20 that no drum can use.
  EXPECT_EQ(std::vector<uint8_t>(song.conv().drumKeyMap, song.conv().drumKeyMap + 96)[42], 20);
}

TEST(DrumChannel, ProgramChangeOnTheDrumChannelGivesTheKit) {
  ScratchDir dir;
  Song song(2);
  song.settings->drumChan = 10;
  setField(song.settings->drumInst, writeDrumKit(dir, 2, {{36, 1}}));
  // Program numbers mean nothing on the drum channel. Neither 40 nor 200 is looked up, and the two
  // changes together make a single instrument, the kit.
  song.program(0, 0, 10, 40).program(0, 0, 10, 200).noteOn(0, 1, 10, 36);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.conv().stats.instrumentTable[1], 200);
  EXPECT_EQ(song.conv().stats.instrumentTable[2], 0);
  EXPECT_EQ(song.cell(0, 1, 0)[1], 1);
  EXPECT_TRUE(undefinedPrograms(song.conv().stats).empty());
}

TEST(DrumChannel, ProbeFailures) {
  ScratchDir dir;
  // The signature is compared with case, so the small "i" is enough to refuse the file.
  writeFileText(dir.file("text.xi"), "Extended instrument: lower case");
  writeFileText(dir.file("empty.xi"), "");
  XiDesc many = xiInstrument("Many");
  // One more than the 16 samples a kit may have.
  many.sampleCount = 17;
  writeXi(dir.file("many.xi"), many);
  struct Case {
    std::string file;
    int16_t code;
  };
  // Code 2 means the kit could not be opened; code 3 means it was opened but its content was
  // refused.
  const Case cases[] = {
      {dir.file("missing.xi"), 2}, {"", 2},  {dir.file("text.xi"), 3},
      {dir.file("empty.xi"), 3},   {dir.file("many.xi"), 3},
  };
  for (const Case& c : cases) {
    Song song(2);
    song.settings->drumChan = 10;
    setField(song.settings->drumInst, c.file);
    song.noteOn(0, 0, 10, 36);
    setConvError(0);
    EXPECT_FALSE(song.convert()) << c.file;
    EXPECT_EQ(convError(), c.code) << c.file;
    EXPECT_EQ(std::string(convErrorFile()), c.file);
    EXPECT_TRUE(song.conv().patterns.empty()) << c.file;
  }
}

TEST(DrumChannel, NoDrumChannelNeedsNoKit) {
  Song song(2);
  // With 0 there is no drum channel: the kit's path is never needed, and MIDI channel 10 plays its
  // program like any other channel. The pan effect in the cell confirms this, since drums get
  // none.
  song.settings->drumChan = 0;
  setField(song.settings->drumInst, "/nonexistent/drums.xi");
  song.instrument(0).program(0, 0, 10, 0).noteOn(0, 0, 10, 36);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0), (Cell{37, 1, 0x4F, 8, 129}));
}

// A 21-byte kit is an instrument without samples: every mark is set, every key is no drum.
TEST(DrumChannel, ShortKitFile) {
  ScratchDir dir;
  // The signature alone passes the probe, unlike the empty file, which is refused with code 3.
  writeFileText(dir.file("short.xi"), "Extended Instrument: ");
  Song song(2);
  song.settings->drumChan = 10;
  setField(song.settings->drumInst, dir.file("short.xi"));
  song.noteOn(0, 0, 10, 36);
  ASSERT_TRUE(song.convert());
  // The note is lost as a drum, not for want of an instrument, so the kit itself was accepted.
  EXPECT_EQ(song.conv().stats.lostDrums, 1u);
  for (uint8_t mark : song.conv().stats.drumSampleUsed) EXPECT_NE(mark, 0);
}
