// The quantised grid as the reader fills it: rounding, row lists, merging, tempo entries, counters.
#include "midi_test_util.h"

using smf::endOfTrack;

TEST_F(MidiTest, WorkedTrackAtDivision96) {
  ASSERT_TRUE(loadTrack({{0, {0xC0, 0x05}}, {0, {0x90, 0x3C, 0x64}}, {48, {0x3C, 0x00}},
                         {0, endOfTrack()}}));
  EXPECT_EQ(midi->ticksPerPattern, 1536u);
  EXPECT_EQ(midi->patternCount, 1);
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 12, 5, 0}, {1, 9, 60, 100}}));
  EXPECT_EQ(rowEntries(*midi, 0, 2), (std::vector<Entry>{{1, 9, 60, 0}}));
  EXPECT_EQ(gridEntryCount(*midi), 3);
  EXPECT_EQ(midi->stats->notes, 1u);
  EXPECT_EQ(midi->stats->channels, 1u);
  EXPECT_EQ(midi->longestTrack, 48u);
  EXPECT_EQ(midi->stats->bars, 1u);
  EXPECT_EQ(midi->stats->format, 1u);
  EXPECT_EQ(midi->stats->tracks, 1u);
  EXPECT_EQ(midiError, kMidiAllTracksRead);
}
