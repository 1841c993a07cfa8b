// Broken and hostile files: every truncation, damaged bytes, huge numbers. The reader must fail
// with a code or load, never crash, hang or allocate without bound.
#include "midi_test_util.h"

using smf::endOfTrack;

TEST_F(MidiTest, EveryTruncationFailsWithCode2Or4) {
  Bytes whole = smf::sequencerStyleSong().bytes();
  ASSERT_TRUE(load(whole));
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "cut at " << n << " of " << whole.size());
    ASSERT_FALSE(load(Bytes(whole.begin(), whole.begin() + static_cast<long>(n))));
    ASSERT_EQ(midiError(), n < 14 ? kMidiNotMidi : kMidiTrackExpected);
    ASSERT_LE(midi->patternCount(), 2);
  }
}

// Each byte replaced by a few telling values: the load ends with a known code either way.
TEST_F(MidiTest, DamagedBytesEndWithAKnownCode) {
  Bytes whole = smf::sequencerStyleSong().bytes();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xF1, 0xFF}) {
      Bytes damaged = whole;
      damaged[i] = value;
      bool ok = load(damaged);
      SCOPED_TRACE(testing::Message() << "byte " << i << " = " << int(value));
      ASSERT_TRUE(ok ? midiError() == kMidiAllTracksRead : midiError() >= 2 && midiError() <= 8);
      ASSERT_LE(midi->patternCount(), kMaxGridPatterns);
    }
  }
}

TEST_F(MidiTest, HugeDeltaTimesStayWithinTheGridLimit) {
  // 0x0FFFFFFF ticks is 174,762 patterns at this division: the grid stops at 256 blocks, the
  // late note is counted, not stored, and the events before it stay where they are.
  ASSERT_TRUE(load(SmfBuilder()
                       .track({{0, {0x90, 60, 100}}, {0x0FFFFFFF, {0x90, 62, 100}},
                               {0x0FFFFFFF, {0xB0, 10, 1}}, {0, endOfTrack()}})
                       .track({{0, {0x91, 64, 100}}, {0, endOfTrack()}})));
  EXPECT_EQ(midi->patternCount(), kMaxGridPatterns);
  EXPECT_EQ(blockListLength(*midi), 256);
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 9, 60, 100}, {2, 9, 64, 100}}));
  EXPECT_EQ(gridEntryCount(*midi), 2);
  EXPECT_EQ(midi->stats->notes, 3u);
  EXPECT_EQ(midi->stats->pan, 1u);
  EXPECT_EQ(midi->longestTrack, 2u * 0x0FFFFFFF);
  EXPECT_EQ(midi->stats->bars, 2u * 0x0FFFFFFF / 384 + 1);
}

// A varlen may run to any length: it keeps its low 32 bits, and absolute time wraps in 32 bits.
TEST_F(MidiTest, VariableLengthQuantitiesOfThousandsOfBytes) {
  Bytes longDelta = smf::varLenPadded(48, 5000);
  Bytes allOnes(6000, 0xFF);
  allOnes.push_back(0x7F);  // low 32 bits: 0xFFFFFFFF
  Bytes longText = {0xFF, 0x01};
  Bytes textLength = smf::varLenPadded(3, 4000);
  longText.insert(longText.end(), textLength.begin(), textLength.end());
  longText.insert(longText.end(), {'a', 'b', 'c'});

  Bytes track = smf::cat({longDelta, {0x90, 60, 100}, {0}, longText, allOnes, {0x90, 61, 100},
                          {0}, endOfTrack()});
  ASSERT_TRUE(load(SmfBuilder().raw(smf::cat({{'M', 'T', 'r', 'k', 0, 0, 0, 0}, track}))
                       .trackCount(1)))
      << midiErrorText();
  // The first note is at tick 48 (row 2); 48 + 0xFFFFFFFF wraps to 47, row 2 as well.
  EXPECT_EQ(rowEntries(*midi, 0, 2), (std::vector<Entry>{{1, 9, 60, 100}, {1, 9, 61, 100}}));
  EXPECT_EQ(gridEntryCount(*midi), 2);
  EXPECT_EQ(midi->longestTrack, 47u);
}

TEST_F(MidiTest, LengthsBeyondTheFileEndWithCode4) {
  struct Case {
    const char* name;
    Bytes event;
  } cases[] = {
      {"text of 2^28 bytes", smf::cat({{0xFF, 0x01}, smf::varLen(1u << 28), {'a', 'b'}})},
      {"name of 2^28 bytes", smf::cat({{0xFF, 0x03}, smf::varLen(1u << 28), {'a', 'b'}})},
      {"sysex of 0xFFFFFFFF bytes", smf::cat({{0xF0}, smf::varLenPadded(0xFFFFFFFF, 5), {1}})},
      {"sequencer data of 2^31 bytes", smf::cat({{0xFF, 0x7F}, smf::varLen(1u << 31)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(SmfBuilder().track({{0, {0x90, 60, 100}}, {0, c.event}, {0, endOfTrack()}})));
    EXPECT_EQ(midiError(), kMidiTrackExpected);
    EXPECT_EQ(std::string(midi->songName), "");
  }
}

// The chunk length is not used: a 4 GB length field changes nothing.
TEST_F(MidiTest, TrackLengthFieldIsNotTrusted) {
  ASSERT_TRUE(load(SmfBuilder()
                       .track({{0, {0x90, 60, 100}}, {0, endOfTrack()}}, 0xFFFFFFFF)
                       .track({{0, {0x90, 61, 100}}, {0, endOfTrack()}}, 0)));
  EXPECT_EQ(midi->stats->notes, 2u);
}

// A row that collects many entries keeps them all in file order.
TEST_F(MidiTest, CrowdedRowKeepsOrder) {
  SmfTrack first = {{0, {0x90, 0, 1}}}, second = {{0, {0x91, 0, 1}}};
  for (int i = 1; i < 30000; ++i) {
    first.push_back({0, {static_cast<uint8_t>(i % 128), 1}});
    second.push_back({0, {static_cast<uint8_t>(i % 128), 1}});
  }
  first.push_back({0, endOfTrack()});
  second.push_back({0, endOfTrack()});
  ASSERT_TRUE(load(SmfBuilder().track(first).track(second)));
  std::vector<Entry> row = rowEntries(*midi, 0, 0);
  ASSERT_EQ(row.size(), 60000u);
  EXPECT_EQ(row[1], (Entry{1, 9, 1, 1}));
  EXPECT_EQ(row[29999], (Entry{1, 9, 29999 % 128, 1}));
  EXPECT_EQ(row[30000], (Entry{2, 9, 0, 1}));
  EXPECT_EQ(row[59999], (Entry{2, 9, 29999 % 128, 1}));
  EXPECT_EQ(midi->stats->notes, 60000u);
}

// Loading twice into one object starts from a clean grid and counters.
TEST_F(MidiTest, SecondLoadStartsAfresh) {
  std::string path = dir.file("a.mid");
  smf::sequencerStyleSong().write(path);
  MIDIfile m(*settings);
  ASSERT_TRUE(m.load(path.c_str()));
  ASSERT_TRUE(m.load(path.c_str()));
  EXPECT_EQ(m.stats->notes, 8u);
  EXPECT_EQ(m.patternCount(), 2);
  EXPECT_EQ(blockListLength(m), 2);
}
