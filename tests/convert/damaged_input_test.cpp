// Damaged program numbers on the drum channel, and grids damaged in every field at full size.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "scratch.h"
#include "song.h"
#include "xi_builder.h"

namespace {

// A kit of two samples: key 36 plays sample 1.
void drumKit(Song& song, const ScratchDir& dir) {
  std::array<uint8_t, 96> keys{};
  keys[36] = 1;
  writeXi(dir.file("kit.xi"), xiDrumKit("Kit", {xiSample("a", 16), xiSample("b", 16)}, keys));
  setField(song.settings->drumInst, dir.file("kit.xi"));
  song.settings->drumChan = 10;
}

}  // namespace

// A program number of 128 or more names no instrument on any channel, the drum channel
// included: the kit is added only when its first note asks for it, so the melodic program
// changed in between gets the first instrument number.
TEST(DamagedPrograms, DrumChannelProgramPastTheTable) {
  ScratchDir dir;
  Song song(4);
  drumKit(song, dir);
  song.instrument(0).program(0, 0, 10, 200).program(0, 0, 1, 0);
  song.noteOn(0, 1, 1, 60).noteOn(0, 2, 10, 36);
  ASSERT_TRUE(song.convert());
  const ConvStats& s = song.conv().stats;
  EXPECT_EQ(s.instrumentTable[1], 1);
  EXPECT_EQ(s.instrumentTable[2], kDrumInstrument);
  EXPECT_EQ(s.undefinedPrograms[0], 0);
  EXPECT_EQ(song.cell(0, 1, 0)[1], 1);
  EXPECT_EQ(song.cell(0, 2, 1)[1], 2);
  EXPECT_EQ(s.notes, 2u);
}

// 255 patterns crowded with events whose channel, type and data bytes take any byte value:
// both passes and the optimisation finish, and every cell names only existing instruments.
TEST(DamagedGrids, AnyByteInEveryFieldAtFullSize) {
  for (int width : {0, 32, 2}) {
    ScratchDir dir;
    Song song(width);
    song.settings->optimization = 3;
    drumKit(song, dir);
    for (int p = 0; p < 128; p += 3) song.instrument(p);
    std::mt19937 rng(static_cast<unsigned>(width) + 7u);
    auto byte = [&] { return std::uniform_int_distribution<int>(0, 255)(rng); };
    const int types[] = {8, 9, 9, 9, 11, 12, 14, 15};
    for (int j = 0; j < 255; ++j) {
      for (int r = 0; r < 64; ++r) {
        for (int n = 0; n < 6; ++n) {
          int type = byte() < 32 ? byte() : types[byte() % 8];
          int channel = byte() < 48 ? byte() : 1 + byte() % 16;
          song.event(j, r, channel, type, byte(), byte());
        }
      }
    }
    if (width == 0) {
      int16_t w = song.conv().requiredChannels();
      ASSERT_GE(w, 2);
      song.settings->channels = w;
    }
    ASSERT_TRUE(song.convert()) << width;
    const ConvStats& s = song.conv().stats;
    EXPECT_EQ(s.length, 255);
    EXPECT_GT(s.notes, 0u);
    const int w = song.settings->channels;
    int nodes = 0;
    for (const Pattern& p : song.conv().patterns) {
      ++nodes;
      for (int i = 0; i < 64 * w; ++i) {
        ASSERT_LE(p.cells[i].note, 97);
        ASSERT_LE(p.cells[i].instrument, s.instruments);
      }
    }
    EXPECT_EQ(nodes, s.patterns);
    for (int pos = 0; pos < 255; ++pos) EXPECT_LT(song.order(pos), s.patterns);
  }
}
