// Sharing identical patterns and the order table.
#include <gtest/gtest.h>

#include <vector>

#include "song.h"

namespace {

// Pattern j holds one note (its key names the pattern's content) in row 0, ended in row 1.
Song songOf(const std::vector<int>& keys, int optimization = 1) {
  Song song(2);
  song.settings->optimization = static_cast<int16_t>(optimization);
  // The program is set once, in pattern 0, and stays in force for all later patterns.
  song.instrument(0).program(0, 0, 1, 0);
  for (int j = 0; j < static_cast<int>(keys.size()); ++j) {
    // A negative key leaves the pattern empty. The note ends inside its own pattern; if it ran on,
    // its key-off would fall in a later pattern and equal keys would no longer give equal
    // patterns.
    if (keys[j] >= 0) song.noteOn(j, 0, 1, keys[j]).noteOff(j, 1, 1, keys[j]);
  }
  // Fixes the pattern count, so that empty patterns at the end are not missing from the song.
  song.patterns(static_cast<int>(keys.size()));
  return song;
}

std::vector<int> orders(Song& song) {
  std::vector<int> list;
  for (int i = 0; i < song.conv().stats.length; ++i) list.push_back(song.order(i));
  return list;
}

// The note of row 0 of every pattern, in list order.
std::vector<int> listNotes(Song& song) {
  std::vector<int> notes;
  // Cell 0 is row 0 of XM channel 0 and holds the key + 1, or 0 for an empty pattern.
  for (const Pattern& p : song.conv().patterns) notes.push_back(p.cells[0].note);
  return notes;
}

}  // namespace

TEST(PatternOptimizer, SharesIdenticalPatterns) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // -1: an empty pattern
    // Bit 0 turns sharing on: 1 and 3 share patterns, while 2 leaves every one in place.
    int optimization;
    // Dropping a pattern renumbers those after it. For keys 60, 62, 60, 65, 62, pattern 2 repeats
    // pattern 0 and goes, so pattern 3 becomes number 2; pattern 4 repeats pattern 1. That gives
    // 0, 1, 0, 2, 1.
    std::vector<int> order;
    std::vector<int> list;
  };
  const Case cases[] = {
      {"A B A D B", {60, 62, 60, 65, 62}, 1, {0, 1, 0, 2, 1}, {61, 63, 66}},
      {"bit 0 clear", {60, 62, 60, 65, 62}, 2, {0, 1, 2, 3, 4}, {61, 63, 61, 66, 63}},
      {"all empty", {-1, -1, -1, -1}, 1, {0, 0, 0, 0}, {0}},
      {"all identical", {60, 60, 60}, 3, {0, 0, 0}, {61}},
      {"one pattern", {60}, 1, {0}, {61}},
      {"A B B A C C", {60, 62, 62, 60, 64, 64}, 1, {0, 1, 1, 0, 2, 2}, {61, 63, 65}},
  };
  for (const Case& c : cases) {
    Song song = songOf(c.keys, c.optimization);
    ASSERT_TRUE(song.convert()) << c.name;
    const int distinct = static_cast<int>(c.list.size());
    EXPECT_EQ(orders(song), c.order) << c.name;
    EXPECT_EQ(listNotes(song), c.list) << c.name;
    // Sharing shortens the pattern list but not the song: five positions may play three patterns.
    EXPECT_EQ(song.conv().stats.length, static_cast<int>(c.keys.size())) << c.name;
    EXPECT_EQ(song.headerField(XmModuleHeader::kSongLength), static_cast<int>(c.keys.size()));
    EXPECT_EQ(song.conv().stats.patterns, distinct) << c.name;
    EXPECT_EQ(song.headerField(XmModuleHeader::kPatterns), distinct) << c.name;
    // The order entry just past the end of the song must stay 0.
    EXPECT_EQ(song.order(static_cast<int>(c.keys.size())), 0) << c.name;
  }
}

TEST(PatternOptimizer, PatternsDifferingInOneEffectParameterStay) {
  Song song(2);
  song.settings->optimization = 1;
  song.instrument(0).program(0, 0, 1, 0);
  // The pan controller comes before the note so that it takes effect in the note's own cell. The
  // patterns differ only in pan, 64 against 65, so a comparison that skipped effect parameters
  // would merge them.
  song.control(0, 0, 1, 10, 64).noteOn(0, 0, 1, 60).noteOff(0, 1, 1, 60);
  song.control(1, 0, 1, 10, 65).noteOn(1, 0, 1, 60).noteOff(1, 1, 1, 60);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(orders(song), (std::vector<int>{0, 1}));
  EXPECT_EQ(song.conv().stats.patterns, 2);
}
