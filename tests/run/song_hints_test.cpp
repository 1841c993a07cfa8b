// What a song uses that the module leaves out: read from the song's bytes, shown per extension
// that is off, and the warning of a module with more patterns than common players play.
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

#include "midi_builder.h"
#include "run/song_hints.h"
#include "scratch.h"

namespace {
// 599625 us per quarter gives 1601 rows a minute at 1/64: the nearest pair plays 1600.
constexpr uint32_t kDriftingTempo = 599625;

// Channel 1: program 0, a pedal down and up, RPN 0 set to 12 semitones, a note at key 100;
// channel 2: a note before any program change; channel 10: kit 25.
SmfTrack needyTrack() {
  return {{0, smf::tempo(kDriftingTempo)},
          {0, {0xC0, 0}},
          {0, {0xB0, 101, 0}},
          {0, {0xB0, 100, 0}},
          {0, {0xB0, 6, 12}},
          {0, {0xB0, 64, 127}},
          {0, {0x90, 100, 90}},
          {0, {0x91, 60, 90}},
          {0, {0xC9, 25}},
          {0, {0x99, 36, 90}},
          {384, {0xB0, 64, 0}},
          {0, {0x80, 100, 0}},
          {0, {0x81, 60, 0}},
          {0, smf::endOfTrack()}};
}

class SongHints : public ::testing::Test {
protected:
  SongHints() {
    setStartupSettings(*settings);
    settings->drumChan = 10;
  }

  std::vector<SongHint> hintsOf(const Bytes& song, const Extensions& x = {}) {
    writeFileBytes(dir.file("song.mid"), song);
    std::optional<SongUse> use = readSongUse(dir.file("song.mid"), *settings);
    EXPECT_TRUE(use.has_value());
    return use ? songHints(*use, x) : std::vector<SongHint>{};
  }

  ScratchDir dir;
  std::unique_ptr<ConvSettings> settings = std::make_unique<ConvSettings>();
};

std::vector<std::string> keys(const std::vector<SongHint>& hints) {
  std::vector<std::string> k;
  for (const SongHint& h : hints) k.push_back(h.key);
  return k;
}

TEST_F(SongHints, EachUseShowsItsMeasureAndFlag) {
  std::vector<SongHint> h = hintsOf(SmfBuilder().track(needyTrack()).bytes());
  ASSERT_EQ(keys(h), (std::vector<std::string>{"sustainPedal", "bendRange", "tempoDrift",
                                                "drumKits", "notesBeforeProgram",
                                                "notesAboveRange"}));
  struct Expect {
    double measure;
    const char* text;
    const char* flag;
  } expected[] = {
      {2, "sustain pedal: 2 events", "--sustain-pedal"},
      {12, "bend range: 12 semitones set by RPN 0, the module bends 2", "--bend-range"},
      {38, "tempo drift: 38 ms per minute", "--exact-tempo"},  // 1601/1600 - 1 of a minute
      {1, "drum kits: program 25 on the drum channel plays the set's main kit (DrumInst)",
       "--drum-kits"},
      {1, "notes before a program change: 1 note has no instrument", "--default-program"},
      {1, "notes above the range: 1 note at key 96 and up", "--fold-high-notes"},
  };
  for (std::size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].measure, expected[i].measure) << h[i].key;
    EXPECT_EQ(h[i].text, expected[i].text);
    EXPECT_EQ(h[i].flag, expected[i].flag);
  }
  // The extensions that carry them take their hints away; the others stay.
  Extensions musical;
  setMusical(musical);
  EXPECT_EQ(keys(hintsOf(SmfBuilder().track(needyTrack()).bytes(), musical)),
            std::vector<std::string>{});
  // Without tempo events the plain tempo is exact; with the tempo flag off the first tempo
  // plays throughout.
  SmfTrack steady = needyTrack();
  steady.erase(steady.begin());
  EXPECT_EQ(keys(hintsOf(SmfBuilder().track(steady).bytes())).size(), 5u);
  SmfTrack change{{0, smf::tempo(500000)}, {0, {0xC0, 0}}, {0, {0x90, 60, 90}},
                  {192, smf::tempo(600000)}, {192, {0x80, 60, 0}}, {0, smf::endOfTrack()}};
  EXPECT_EQ(keys(hintsOf(SmfBuilder().track(change).bytes())), std::vector<std::string>{});
  settings->tempo = 0;
  std::vector<SongHint> fixed = hintsOf(SmfBuilder().track(change).bytes());
  ASSERT_EQ(keys(fixed), std::vector<std::string>{"tempoDrift"});
  EXPECT_EQ(fixed[0].measure, 5455);  // 2.0 s played for 2.2 s: 0.2 s in 2.2 / 60 minutes
}

TEST_F(SongHints, ASongThatNeedsNoneHasNone) {
  SmfTrack plain{{0, smf::tempo(500000)}, {0, {0xC0, 5}}, {0, {0xB0, 7, 100}},
                 {0, {0x90, 60, 90}}, {0, {0x99, 36, 90}}, {96, {0x80, 60, 0}},
                 {0, {0xC9, 0}},  {0, smf::endOfTrack()}};
  EXPECT_TRUE(hintsOf(SmfBuilder().track(plain).bytes()).empty());
  // As format 0 it needs the reader of format 0.
  EXPECT_EQ(keys(hintsOf(SmfBuilder().format(0).track(plain).bytes())),
            std::vector<std::string>{"format0"});
}

TEST_F(SongHints, DamagedSongsAreReadAsFarAsTheyGo) {
  Bytes whole = SmfBuilder().track(needyTrack()).bytes();
  for (std::size_t cut : {std::size_t{14}, std::size_t{30}, whole.size() - 5}) {
    writeFileBytes(dir.file("cut.mid"), Bytes(whole.begin(), whole.begin() + cut));
    EXPECT_TRUE(readSongUse(dir.file("cut.mid"), *settings).has_value()) << cut;
  }
  Bytes length = SmfBuilder().track(needyTrack(), 0xFFFFFFF0u).bytes();
  writeFileBytes(dir.file("long.mid"), length);
  EXPECT_TRUE(readSongUse(dir.file("long.mid"), *settings).has_value());
  writeFileText(dir.file("text.mid"), "not a song");
  EXPECT_FALSE(readSongUse(dir.file("text.mid"), *settings).has_value());
  EXPECT_FALSE(readSongUse(dir.file("missing.mid"), *settings).has_value());
  mkfifo(dir.file("pipe.mid").c_str(), 0600);  // never opened: it would block
  EXPECT_FALSE(readSongUse(dir.file("pipe.mid"), *settings).has_value());
}

TEST(PatternWarning, NamesThePlayersAndTheGridThatFits) {
  struct Case {
    uint32_t patterns;
    int16_t quantize;
    const char* warning;
  } cases[] = {
      {240, 0, ""},
      {241, 0, "241 patterns: Schism Tracker and libmodplug play only the first 240; -q 32 "
               "would fit"},
      {900, 1, "900 patterns: Schism Tracker and libmodplug play only the first 240; -q 8 "
               "would fit"},
      {2000, 0, "2000 patterns: Schism Tracker and libmodplug play only the first 240; not "
                "even -q 8 fits"},
      {250, 3, "250 patterns: Schism Tracker and libmodplug play only the first 240; not even "
               "-q 8 fits"},
  };
  for (const Case& c : cases) EXPECT_EQ(patternWarning(c.patterns, c.quantize), c.warning);
}
}  // namespace
