// The quantised grid as the reader fills it: rounding, row lists, merging, tempo entries, counters.
#include "midi_test_util.h"

using smf::endOfTrack;

TEST_F(MidiTest, WorkedTrackAtDivision96) {
  ASSERT_TRUE(loadTrack({{0, {0xC0, 0x05}}, {0, {0x90, 0x3C, 0x64}}, {48, {0x3C, 0x00}},
                         {0, endOfTrack()}}));
  EXPECT_EQ(midi->ticksPerPattern, 1536u);
  EXPECT_EQ(midi->patternCount(), 1);
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 12, 5, 0}, {1, 9, 60, 100}}));
  EXPECT_EQ(rowEntries(*midi, 0, 2), (std::vector<Entry>{{1, 9, 60, 0}}));
  EXPECT_EQ(gridEntryCount(*midi), 3);
  EXPECT_EQ(midi->stats->notes, 1u);
  EXPECT_EQ(midi->stats->channels, 1u);
  EXPECT_EQ(midi->longestTrack, 48u);
  EXPECT_EQ(midi->stats->bars, 1u);
  EXPECT_EQ(midi->stats->format, 1u);
  EXPECT_EQ(midi->stats->tracks, 1u);
  EXPECT_EQ(midiError(), kMidiAllTracksRead);
}

// Where a note-on at a given tick lands, at division 96, 1/16 rows (a row is 24 ticks).
TEST_F(MidiTest, RoundingToRowsAtDivision96) {
  struct Case {
    uint32_t tick;
    int roundDown;
    int pattern, row;
  } cases[] = {
      {11, 0, 0, 0}, {12, 0, 0, 1}, {1536 - 6, 0, 1, 0}, {1536 - 13, 0, 0, 63},
      {23, 1, 0, 0}, {24, 1, 0, 1}, {1535, 1, 0, 63},   {1536, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tick " << c.tick << " roundDown " << c.roundDown);
    settings->roundDown = static_cast<int16_t>(c.roundDown);
    ASSERT_TRUE(loadTrack({{c.tick, {0x90, 60, 100}}, {0, endOfTrack()}}));
    EXPECT_EQ(midi->patternCount(), c.pattern + 1);
    EXPECT_EQ(rowEntries(*midi, c.pattern, c.row), (std::vector<Entry>{{1, 9, 60, 100}}));
    EXPECT_EQ(gridEntryCount(*midi), 1);
  }
}

// The pattern spans (4 << quantize) quarter notes; half a row is added before rounding.
TEST_F(MidiTest, PatternSpanFollowsQuantize) {
  const uint32_t spans[] = {384, 768, 1536, 3072};
  for (int q = 0; q < 4; ++q) {
    settings->quantize = static_cast<int16_t>(q);
    ASSERT_TRUE(loadTrack({{spans[q] / 64, {0x90, 60, 1}}, {0, endOfTrack()}}));
    EXPECT_EQ(midi->ticksPerPattern, spans[q]);
    EXPECT_EQ(rowEntries(*midi, 0, 1).size(), 1u) << "quantize " << q;
  }
}

TEST_F(MidiTest, PitchWheelRunInOneRowBecomesOneEntry) {
  ASSERT_TRUE(loadTrack({{0, {0xE1, 0x11, 0x40}}, {2, {0x22, 0x41}}, {3, {0x33, 0x42}},
                         {30, {0x44, 0x43}}, {0, endOfTrack()}}));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{2, 14, 0x11, 0x42}}));
  EXPECT_EQ(rowEntries(*midi, 0, 1), (std::vector<Entry>{{2, 14, 0x44, 0x43}}));
  EXPECT_EQ(midi->stats->pitch, 4u);
  EXPECT_EQ(midi->stats->channels, 1u);
}

// Pan and modulation merge per channel and row; volume, expression and notes never merge, and
// a merged entry keeps its place in the row.
TEST_F(MidiTest, MergingIsPerChannelKindAndRow) {
  ASSERT_TRUE(loadTrack({{0, {0xB0, 10, 1}},
                         {0, {7, 100}},
                         {0, {10, 2}},
                         {0, {1, 5}},
                         {0, {0xB1, 10, 3}},
                         {0, {0xB0, 1, 6}},
                         {0, {7, 90}},
                         {0, {11, 80}},
                         {0, {11, 81}},
                         {0, endOfTrack()}}));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 11, 10, 2},
                                                         {1, 11, 7, 100},
                                                         {1, 11, 1, 6},
                                                         {2, 11, 10, 3},
                                                         {1, 11, 7, 90},
                                                         {1, 11, 11, 80},
                                                         {1, 11, 11, 81}}));
  EXPECT_EQ(midi->stats->pan, 3u);
  EXPECT_EQ(midi->stats->modulation, 2u);
  EXPECT_EQ(midi->stats->volume, 2u);
  EXPECT_EQ(midi->stats->expression, 2u);
  EXPECT_EQ(midi->stats->channels, 2u);
}

TEST_F(MidiTest, MergingDoesNotCrossPatternsOrTracks) {
  // Same row number one pattern apart, nothing between them.
  ASSERT_TRUE(loadTrack({{0, {0xB0, 10, 1}}, {1536, {10, 2}}, {0, endOfTrack()}}));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 11, 10, 1}}));
  EXPECT_EQ(rowEntries(*midi, 1, 0), (std::vector<Entry>{{1, 11, 10, 2}}));

  // Same row, one message in each of two tracks: entries in track order.
  ASSERT_TRUE(load(SmfBuilder()
                       .track({{5, {0xB0, 10, 1}}, {0, endOfTrack()}})
                       .track({{0, {0xB0, 10, 2}}, {0, {0x90, 1, 1}}, {0, endOfTrack()}})));
  EXPECT_EQ(rowEntries(*midi, 0, 0),
            (std::vector<Entry>{{1, 11, 10, 1}, {1, 11, 10, 2}, {1, 9, 1, 1}}));
  EXPECT_EQ(midi->stats->pan, 2u);
}

// Meta events and other messages in the same row do not end a run; a later row does.
TEST_F(MidiTest, RunLastsWhileTheRowLasts) {
  ASSERT_TRUE(loadTrack({{0, {0xE0, 1, 1}}, {5, {0xFF, 0x01, 0x00}}, {0, {0x90, 60, 1}},
                         {0, {0xE0, 2, 2}}, {19, {3, 3}}, {0, endOfTrack()}}));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 14, 1, 2}, {1, 9, 60, 1}}));
  EXPECT_EQ(rowEntries(*midi, 0, 1), (std::vector<Entry>{{1, 14, 3, 3}}));
}

TEST_F(MidiTest, NoteOnWithVelocityZeroIsStoredNotCounted) {
  ASSERT_TRUE(loadTrack({{0, {0x95, 40, 0}}, {0, {0x85, 40, 0}}, {0, endOfTrack()}}));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{6, 9, 40, 0}, {6, 8, 40, 0}}));
  EXPECT_EQ(midi->stats->notes, 0u);
  EXPECT_EQ(midi->stats->channels, 1u);
  EXPECT_EQ(midi->channelMask, 1u << 5);
}

TEST_F(MidiTest, EmptyTrackGivesOneEmptyPattern) {
  ASSERT_TRUE(loadTrack({{0, endOfTrack()}}));
  EXPECT_EQ(midi->patternCount(), 1);
  EXPECT_EQ(blockListLength(*midi), 1);
  EXPECT_EQ(gridEntryCount(*midi), 0);
  EXPECT_EQ(midi->stats->bars, 1u);
  EXPECT_EQ(midi->stats->channels, 0u);
}

// Rows per minute at the new tempo: 480 at 120 quarter notes per minute and 1/16 rows.
TEST_F(MidiTest, TempoEntries) {
  struct Case {
    int quantize;
    uint32_t micros;
    std::vector<Entry> row0;
  } cases[] = {
      {2, 500000, {{0, 15, 1, 224}}},
      {0, 500000, {{0, 15, 7, 128}}},    // 1920
      {3, 1, {{0, 15, 0x0E, 0x00}}},  // 2 * 60,000,000 = 0x07270E00: bits above 15 dropped
      {2, 0, {}},                        // no rate: counted only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "quantize " << c.quantize << " tempo " << c.micros);
    settings->quantize = static_cast<int16_t>(c.quantize);
    ASSERT_TRUE(loadTrack({{0, smf::tempo(c.micros)}, {0, endOfTrack()}}));
    EXPECT_EQ(rowEntries(*midi, 0, 0), c.row0);
    EXPECT_EQ(midi->stats->tempo, 1u);
    EXPECT_EQ(midi->stats->channels, 0u);
  }
}

TEST_F(MidiTest, EventsThreeHundredPatternsLateMakeThePatternCount) {
  ASSERT_TRUE(loadTrack({{1536 * 200, {0x90, 60, 100}}, {0, endOfTrack()}}));
  EXPECT_EQ(midi->patternCount(), 201);
  EXPECT_EQ(rowEntries(*midi, 200, 0).size(), 1u);

  // 300 patterns is past the grid's limit: the grid stops at 256 blocks and the note is counted
  // but not stored, so the run refuses the file by its pattern count.
  ASSERT_TRUE(loadTrack({{1536 * 300, {0x90, 60, 100}}, {0, endOfTrack()}}));
  EXPECT_EQ(midi->patternCount(), 256);
  EXPECT_EQ(blockListLength(*midi), 256);
  EXPECT_EQ(gridEntryCount(*midi), 0);
  EXPECT_EQ(midi->stats->notes, 1u);
  EXPECT_EQ(midi->stats->bars, 1536u * 300 / 384 + 1);
}
