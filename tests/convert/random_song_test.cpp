// Dense pseudo-random songs over every event type: each note-on is placed or counted lost
// exactly once, every cell holds only what a module may hold, damaged data bytes do no harm,
// and the written module loads in both players.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "module_check.h"
#include "scratch.h"
#include "song.h"
#include "xi_builder.h"

namespace {

// Fills patterns with events of every type on every channel, ending most sounding notes as a
// sequencer would; data bytes reach maxData.
void randomSong(Song& song, int patterns, unsigned seed, int maxData) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int controllers[] = {1, 7, 10, 11, 64};
  std::vector<int> sounding[17];
  for (int k = 1; k <= 16; ++k) song.program(0, 0, k, pick(0, 70));
  for (int j = 0; j < patterns; ++j) {
    for (int r = 0; r < 64; ++r) {
      for (int n = pick(0, 4); n > 0; --n) {
        int k = pick(1, 16);
        int roll = pick(0, 99);
        if (roll < 30) {
          int key = pick(24, 99);
          song.noteOn(j, r, k, key, pick(0, maxData));
          sounding[k].push_back(key);
        } else if (roll < 60 && !sounding[k].empty()) {
          std::size_t which = static_cast<std::size_t>(pick(0, int(sounding[k].size()) - 1));
          song.noteOff(j, r, k, sounding[k][which]);
          sounding[k].erase(sounding[k].begin() + static_cast<std::ptrdiff_t>(which));
        } else if (roll < 75) {
          song.control(j, r, k, controllers[pick(0, 4)], pick(maxData / 4, maxData));
        } else if (roll < 85) {
          song.wheel(j, r, k, pick(0, 16383));
        } else if (roll < 90) {
          song.program(j, r, k, pick(0, maxData));
        } else if (roll < 93) {
          song.tempo(j, r, pick(0, 7000));
        } else {
          song.event(j, r, k, pick(0, 1) ? 13 : 10, pick(0, 127), pick(0, 127));
        }
      }
    }
  }
}

int noteOns(const Song& song) { return static_cast<int>(song.midi->stats->notes); }

uint32_t placedAndLost(const ConvStats& s) {
  return s.notes + s.lostNoInstrument + s.lostRange + s.lostDrums + s.lostZeroVolume +
         s.lostChannels;
}

// Patch set: programs 0-63 have XI files (two of them share one), the rest none; a drum kit of
// four samples whose key map also names samples past the 16 a kit may have.
void patchSet(Song& song, const ScratchDir& dir) {
  writeXi(dir.file("melodic.xi"), xiInstrument("Melodic", 256));
  writeXi(dir.file("other.xi"), xiInstrument("Other", 128));
  for (int p = 0; p < 64; ++p) song.instrument(p, dir.file(p == 5 ? "other.xi" : "melodic.xi"));
  std::array<uint8_t, 96> keys{};
  for (int key = 30; key < 60; ++key) {
    keys[key] = static_cast<uint8_t>(key % 5 == 4 ? 17 : key % 4);
  }
  writeXi(dir.file("kit.xi"), xiDrumKit("Kit", {xiSample("a", 50), xiSample("b", 60),
                                                xiSample("c", 70), xiSample("d", 80)},
                                        keys));
  setField(song.settings->drumInst, dir.file("kit.xi"));
  song.settings->drumChan = 10;
}

}  // namespace

TEST(RandomSongs, CountsAndCellsStayConsistent) {
  struct Case {
    int width;  // 0: Auto
    unsigned seed;
    int optimization;
  };
  for (Case c : {Case{0, 1, 3}, Case{2, 2, 0}, Case{8, 3, 1}, Case{32, 4, 3}}) {
    ScratchDir dir;
    Song song(c.width);
    song.settings->optimization = static_cast<int16_t>(c.optimization);
    patchSet(song, dir);
    randomSong(song, 12, c.seed, 127);
    if (c.width == 0) {
      int16_t w = song.conv().requiredChannels();
      ASSERT_GE(w, 2);
      song.settings->channels = w;
    }
    ASSERT_TRUE(song.convert()) << c.seed;
    const ConvStats& s = song.conv().stats;
    EXPECT_EQ(placedAndLost(s), static_cast<uint32_t>(noteOns(song))) << c.seed;
    EXPECT_GT(s.notes, 0u);
    const int w = song.settings->channels;
    for (const Pattern& p : song.conv().patterns) {
      for (int i = 0; i < 64 * w; ++i) {
        const PatternCell& cell = p.cells[i];
        ASSERT_LE(cell.note, 97);
        ASSERT_LE(cell.instrument, s.instruments);
        ASSERT_TRUE(cell.volume == 0 || (cell.volume >= 0x10 && cell.volume <= 0x50) ||
                    cell.volume == 0xB0 || (cell.volume >= 0xC0 && cell.volume <= 0xCF))
            << int(cell.volume);
        ASSERT_TRUE(cell.effect == 0 || cell.effect == 1 || cell.effect == 2 ||
                    cell.effect == 4 || cell.effect == 8 || cell.effect == 15)
            << int(cell.effect);
        if (cell.effect == 0) {
          ASSERT_EQ(cell.parameter, 0);
        }
      }
    }
    std::string path = dir.file("random.xm");
    ASSERT_TRUE(song.conv().writeXM(path.c_str()));
    int samples = 0;
    for (int i = 1; i <= s.instruments; ++i) samples += s.instrumentTable[i] == 200 ? 4 : 1;
    ModuleCounts expected{w, s.patterns, s.length, s.instruments, samples};
    EXPECT_TRUE(moduleFileMatches(path, expected, 3.0)) << c.seed;
  }
}

// Data bytes with their top bit set (a damaged file) wrap as bytes do and index nothing out of
// range; every note-on is still accounted for.
TEST(RandomSongs, DamagedDataBytes) {
  for (unsigned seed : {11u, 12u, 13u}) {
    ScratchDir dir;
    Song song(32);
    patchSet(song, dir);
    randomSong(song, 8, seed, 255);
    ASSERT_TRUE(song.convert());
    EXPECT_EQ(placedAndLost(song.conv().stats), static_cast<uint32_t>(noteOns(song))) << seed;
  }
}
