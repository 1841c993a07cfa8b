// The "Auto" channel count and the reset that follows it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/conv_error.h"
#include "song.h"

TEST(RequiredChannels, Answers) {
  struct Case {
    const char* name;
    std::function<void(Song&)> build;
    // The answer is the highest XM channel used, rounded up to an even number and at least 2:
    // three channels give 4, channel 7 gives 8 and channel 31 gives 32.
    int16_t expected;
  };
  const Case cases[] = {
      {"no note", [](Song&) {}, 2},
      {"notes that never overlap",
       [](Song& s) { s.noteOn(0, 0, 1, 60).noteOff(0, 1, 1, 60).noteOn(0, 2, 1, 62); }, 2},
      {"three overlapping notes",
       [](Song& s) { s.noteOn(0, 0, 1, 60).noteOn(0, 1, 1, 62).noteOn(0, 2, 1, 64); }, 4},
      {"XM channel 31", [](Song& s) { s.settings->cflags[0] = 1u << 30; s.noteOn(0, 0, 1, 60); },
       32},
      {"XM channel 32", [](Song& s) { s.settings->cflags[0] = 1u << 31; s.noteOn(0, 0, 1, 60); },
       32},
      {"mask permits only XM channel 7",
       [](Song& s) { s.settings->cflags[0] = 1u << 6; s.noteOn(0, 0, 1, 60); }, 8},
      {"lost notes do not count",
       [](Song& s) {
         // Only XM channel 10 is permitted on MIDI channel 1, so if a lost note there were counted
         // the answer would be 10 instead of 2.
         s.settings->cflags[0] = 1u << 9;
         s.noteOn(0, 0, 1, 100).noteOn(0, 0, 2, 60);         // range; no instrument
         s.control(0, 1, 1, 7, 0).noteOn(0, 2, 1, 60);       // zero volume
       },
       2},
  };
  for (const Case& c : cases) {
    Song song(0);
    song.instrument(0).program(0, 0, 1, 0);
    c.build(song);
    EXPECT_EQ(song.conv().requiredChannels(), c.expected) << c.name;
  }
}

TEST(RequiredChannels, ResetsTheConverterForTheRealPass) {
  Song song(0);
  // Program 5 has no file, so MIDI channel 2 loses its note and only two of the three notes below
  // need a channel.
  song.instrument(0).instrument(1).program(0, 0, 1, 0).program(0, 0, 2, 5).program(0, 0, 3, 1);
  song.control(0, 0, 1, 7, 50).noteOn(0, 1, 1, 60).noteOn(0, 1, 2, 60).noteOn(0, 1, 3, 60);
  // These events come after the notes and change state late in the song. Anything left over from
  // the calculation would show up in the real pass.
  song.control(0, 2, 1, 10, 3).tempo(0, 3, 1920).patterns(2);
  ConvXM& conv = song.conv();
  ASSERT_EQ(conv.requiredChannels(), 2);
  // The calculation only returns its answer; the caller has to store it in the settings before
  // converting.
  EXPECT_EQ(song.settings->channels, 0);
  EXPECT_EQ(conv.calcMode, 0);
  EXPECT_TRUE(conv.patterns.empty());
  ConvStats zero;
  // Clearing with memset also zeroes the padding bytes, which the memcmp below compares too.
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&conv.stats, &zero, sizeof zero), 0);
  for (const XmChannelState& x : conv.xmChannels) {
    EXPECT_EQ(x.midiChannel + x.note + x.velocity + x.volume + x.vibrato + x.pitch, 0);
    EXPECT_EQ(x.queue.slots[0].type, 0);
  }
  for (const MidiChannelState& m : conv.midiChannels) {
    // Volume, expression and pan return to their defaults, not to 0; a volume of 0 would silence
    // the notes of the real pass.
    EXPECT_EQ(m.volume, 128);
    EXPECT_EQ(m.expression, 128);
    EXPECT_EQ(m.instrument, 0);
    EXPECT_EQ(m.pan, 64);
    EXPECT_EQ(m.modulation, 0);
    EXPECT_EQ(m.pitch, 0);
  }
  // The calculation ignores tempo events and sets no header field but the channel count.
  EXPECT_EQ(conv.header.get(XmModuleHeader::kTempo), 0);
  EXPECT_EQ(conv.header.get(XmModuleHeader::kInstruments), 0);
  // Order entry 1 would be 1 if the calculation had written the table, as the real pass does
  // below.
  EXPECT_EQ(conv.header.bytes[XmModuleHeader::kOrder + 1], 0);
  EXPECT_EQ(conv.globalEffects.slots[0].type, 0);

  song.settings->channels = 2;  // what the run stores
  ASSERT_TRUE(conv.convert());
  EXPECT_EQ(conv.stats.notes, 2u);
  EXPECT_EQ(conv.stats.lostNoInstrument, 1u);
  EXPECT_EQ(conv.stats.instruments, 2);
  // Volume 50 gives 25 above the base 0x10. The parameter 129 is the default pan: a pan of 3 left
  // over from row 2 of the calculation would change it.
  EXPECT_EQ(song.cell(0, 1, 0), (Cell{61, 1, 0x10 + 25, 8, 129}));
  // Program 1 is instrument 2 because the undefined program 5 took no number.
  EXPECT_EQ(song.cell(0, 1, 1), (Cell{61, 2, 0x4F, 8, 129}));
  EXPECT_EQ(song.order(1), 1);
  // The tempo event of 1920 reaches the header only now, as tempo 1 and 80 BPM.
  EXPECT_EQ(conv.header.get(XmModuleHeader::kTempo), 1);
  EXPECT_EQ(conv.header.get(XmModuleHeader::kBpm), 80);
}

TEST(RequiredChannels, FailureAnswersMinusOne) {
  Song song(0);
  song.settings->drumChan = 10;
  setField(song.settings->drumInst, "/nonexistent/kit.xi");
  setConvError(0);
  // A kit that cannot be read already fails the calculation, and the error code and file name are
  // set just as for a conversion.
  EXPECT_EQ(song.conv().requiredChannels(), -1);
  EXPECT_EQ(convError(), 2);
  EXPECT_STREQ(convErrorFile(), "/nonexistent/kit.xi");

  // The code is not cleared here, so this also checks that the new error 4 replaces the earlier 2.
  Song tooLong(0);
  tooLong.patterns(256);
  EXPECT_EQ(tooLong.conv().requiredChannels(), -1);
  EXPECT_EQ(convError(), 4);
}
