// Loop points of game music: each convention of marking a loop gives the restart position and
// song length expected, the loop start's pattern is split exactly at its row, and libopenmpt,
// told to repeat the song once, plays the loop again from the restart position.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "module_check.h"
#include "scratch.h"
#include "song.h"
#include "xi_builder.h"

namespace {
// Rows of 1/64: a pattern is one bar of 384 ticks, a row 6 ticks.
constexpr uint32_t kRowTicks = 6;
constexpr uint32_t kPatternTicks = 64 * kRowTicks;
constexpr int kPatterns = 6;

uint32_t tickOf(int pattern, int row) { return pattern * kPatternTicks + row * kRowTicks; }

// A loop mark at a place: a marker meta event or a controller on channel 1.
struct Mark {
  uint32_t tick;
  Bytes bytes;
};
Mark marker(const std::string& text, int pattern, int row) {
  return {tickOf(pattern, row), smf::text(0x06, text)};
}
Mark controller(int number, int pattern, int row) {
  return {tickOf(pattern, row), {0xB0, static_cast<uint8_t>(number), 0}};
}

// Six bars of a note on every fourth row whose pitch climbs, so that no two patterns are alike,
// and the marks in a conductor track of their own.
Bytes loopSong(const std::vector<Mark>& marks) {
  SmfTrack conductor = {{0, smf::tempo(500000)}};
  uint32_t at = 0;
  for (const Mark& m : marks) {
    conductor.push_back({m.tick - at, m.bytes});
    at = m.tick;
  }
  conductor.push_back({0, smf::endOfTrack()});
  SmfTrack notes = {{0, {0xC0, 0}}};
  for (int i = 0; i < kPatterns * 16; ++i) {
    uint8_t note = static_cast<uint8_t>(40 + i % 48);
    notes.push_back({i == 0 ? 0u : 12u, {0x90, note, 100}});
    notes.push_back({12, {0x80, note, 0}});
  }
  notes.push_back({0, smf::endOfTrack()});
  return SmfBuilder().division(96).track(conductor).track(notes).bytes();
}

struct Converted {
  std::unique_ptr<ConvSettings> settings;
  std::unique_ptr<MIDIfile> midi;
  std::unique_ptr<ConvXM> conv;
};

Converted convertSong(const ScratchDir& dir, const Bytes& song, bool loops) {
  writeFileBytes(dir.file("song.mid"), song);
  writeXi(dir.file("piano.xi"), xiInstrument("Piano", 400));
  Converted c{std::make_unique<ConvSettings>(), nullptr, nullptr};
  setStartupSettings(*c.settings);
  c.settings->quantize = 0;
  c.settings->channels = 4;
  c.settings->drumChan = 0;
  c.settings->optimization = 1;
  setField(c.settings->inst[0], dir.file("piano.xi"));
  c.midi = std::make_unique<MIDIfile>(*c.settings);
  EXPECT_TRUE(c.midi->load(dir.file("song.mid").c_str())) << midiErrorText();
  c.conv = std::make_unique<ConvXM>(*c.midi, *c.settings);
  c.conv->game.loopPoints = loops;
  EXPECT_TRUE(c.conv->convert()) << convErrorText();
  return c;
}

// The song positions and rows libopenmpt plays with the song repeated once, each visit once.
std::vector<std::pair<int, int>> playedRows(const std::string& path) {
  Bytes bytes = readFileBytes(path);
  openmpt_module* mod = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::pair<int, int>> rows;
  if (!mod) return rows;
  openmpt_module_set_repeat_count(mod, 1);
  std::vector<int16_t> frames(16);
  while (openmpt_module_read_mono(mod, 8000, frames.size(), frames.data()) > 0) {
    std::pair<int, int> now{openmpt_module_get_current_order(mod),
                            openmpt_module_get_current_row(mod)};
    if (rows.empty() || rows.back() != now) rows.push_back(now);
  }
  openmpt_module_destroy(mod);
  return rows;
}

// The rows a song of these pattern lengths plays from position `from` to its end.
void appendRows(std::vector<std::pair<int, int>>& rows, const std::vector<int>& lengths,
                int from) {
  for (int x = from; x < static_cast<int>(lengths.size()); ++x) {
    for (int r = 0; r < lengths[x]; ++r) rows.emplace_back(x, r);
  }
}
}  // namespace

// Every convention, and none: where the module restarts, how long its order list is, how many
// rows each position plays, and that libopenmpt plays it through and then the loop once more.
TEST(LoopPoints, EachConventionSetsRestartAndEnd) {
  struct Case {
    const char* name;
    std::vector<Mark> marks;
    int restart;
    std::vector<int> rows;  // rows of each song position
    const char* startMark;
    const char* endMark;
  };
  const std::vector<int> whole(kPatterns, 64);
  // A loop without an end plays to the row after the song's last event (the last note-off,
  // row 62 of the last pattern), not to the end of its pattern.
  std::vector<int> toLastEvent = whole;
  toLastEvent.back() = 63;
  const Case cases[] = {
      {"no loop", {}, 0, whole, "", ""},
      {"markers inside patterns",
       {marker("loopStart", 1, 16), marker("loopEnd", 4, 8)}, 2, {64, 16, 48, 64, 64, 8},
       "loopStart", "loopEnd"},
      {"markers on pattern starts, any case",
       {marker("LOOPSTART", 2, 0), marker("loopend", 5, 0)}, 2, {64, 64, 64, 64, 64},
       "loopStart", "loopEnd"},
      {"RPG Maker controller 111", {controller(111, 3, 32)}, 4, {64, 64, 64, 32, 32, 64, 63},
       "CC111", ""},
      {"EMIDI controllers 116 and 117", {controller(116, 1, 0), controller(117, 3, 0)}, 1,
       {64, 64, 64}, "CC116", "CC117"},
      {"the earliest start of any convention",
       {controller(111, 1, 0), marker("loopStart", 0, 40)}, 1, {40, 24, 64, 64, 64, 64, 63},
       "loopStart", ""},
      {"an end before the start is no end",
       {marker("loopEnd", 1, 0), controller(116, 2, 0)}, 2, toLastEvent, "CC116", ""},
      {"an end alone", {controller(117, 2, 10)}, 0, {64, 64, 10}, "", "CC117"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Converted song = convertSong(dir, loopSong(c.marks), true);
    ConvXM& conv = *song.conv;
    int length = static_cast<int>(c.rows.size());
    EXPECT_EQ(conv.header.get(XmModuleHeader::kRestart), c.restart);
    EXPECT_EQ(conv.header.get(XmModuleHeader::kSongLength), length);
    EXPECT_EQ(conv.stats.length, length);
    EXPECT_EQ(conv.gameStats.loop.startMark, c.startMark);
    EXPECT_EQ(conv.gameStats.loop.endMark, c.endMark);
    for (int x = 0; x < length; ++x) {
      EXPECT_EQ(conv.patterns.at(conv.header.bytes[XmModuleHeader::kOrder + x])->rows, c.rows[x])
          << "position " << x;
    }
    ASSERT_TRUE(conv.writeXM(dir.file("song.xm").c_str())) << convErrorText();
    EXPECT_TRUE(moduleFileMatches(dir.file("song.xm"),
                                  {4, conv.stats.patterns, length, 1, 1}, 1.0));
    std::vector<std::pair<int, int>> expected;
    appendRows(expected, c.rows, 0);
    appendRows(expected, c.rows, c.restart);
    expected.emplace_back(c.restart, 0);  // where the player stands when the repeat is used up
    std::vector<std::pair<int, int>> played = playedRows(dir.file("song.xm"));
    EXPECT_EQ(played.size(), expected.size());
    std::size_t same = 0;
    while (same < played.size() && same < expected.size() && played[same] == expected[same]) {
      ++same;
    }
    if (same < expected.size()) {
      ADD_FAILURE() << "visit " << same << " is position " << expected[same].first << " row "
                    << expected[same].second << ", played: "
                    << (same < played.size() ? std::to_string(played[same].first) + " row " +
                                                   std::to_string(played[same].second)
                                             : "nothing");
    }
  }
}

// Split at the loop start, the two halves hold exactly the rows of the unsplit pattern and the
// patterns around them are unchanged. The note of bar 5 still sounds at the loop end (its
// note-off falls on the end's row, which is not played), and its channel is free at the loop
// start: that one cell of the restart row gets a key-off, so the note does not ring into the loop.
TEST(LoopPoints, SplitKeepsEveryRowAndEndsHangingNotes) {
  ScratchDir dir;
  std::vector<Mark> marks = {marker("loopStart", 1, 19), marker("loopEnd", 4, 6)};
  Converted plain = convertSong(dir, loopSong(marks), false);
  Converted looped = convertSong(dir, loopSong(marks), true);
  const int w = 4;
  auto cellOf = [&](const Converted& c, int position, int row, int e) {
    ConvXM& conv = *c.conv;
    int n = conv.header.bytes[XmModuleHeader::kOrder + position];
    return cellBytes(conv.patterns.at(n)->cells[row * w + e]);
  };
  EXPECT_EQ(plain.conv->header.get(XmModuleHeader::kRestart), 0);
  EXPECT_EQ(plain.conv->header.get(XmModuleHeader::kSongLength), kPatterns);
  ASSERT_EQ(looped.conv->header.get(XmModuleHeader::kSongLength), 6);
  for (int e = 0; e < w; ++e) {
    for (int r = 0; r < 64; ++r) {
      SCOPED_TRACE("row " + std::to_string(r) + " channel " + std::to_string(e));
      EXPECT_EQ(cellOf(looped, 0, r, e), cellOf(plain, 0, r, e));
      if (r < 19) {
        EXPECT_EQ(cellOf(looped, 1, r, e), cellOf(plain, 1, r, e));
      }
      if (r > 19 || (r == 19 && e != 0)) {
        EXPECT_EQ(cellOf(looped, 2, r - 19, e), cellOf(plain, 1, r, e));
      }
      EXPECT_EQ(cellOf(looped, 3, r, e), cellOf(plain, 2, r, e));
      EXPECT_EQ(cellOf(looped, 4, r, e), cellOf(plain, 3, r, e));
      if (r < 6) {
        EXPECT_EQ(cellOf(looped, 5, r, e), cellOf(plain, 4, r, e));
      }
    }
  }
  EXPECT_EQ(cellOf(plain, 1, 19, 0), (Cell{0, 0, 0, 0, 0}));
  EXPECT_EQ(cellOf(looped, 2, 0, 0), (Cell{97, 0, 0, 0, 0}));
}

// The module keeps the tempo of the loop end when it jumps back: a song that doubles its tempo
// inside the loop gets the loop start's tempo again in the restart row, so the repeated loop
// takes as long as the first one (libopenmpt, repeated once).
TEST(LoopPoints, RepeatPlaysAtTheLoopStartsTempo) {
  ScratchDir dir;
  std::vector<Mark> marks = {marker("loopStart", 1, 0), {tickOf(2, 0), smf::tempo(250000)},
                             marker("loopEnd", 4, 0)};
  Converted song = convertSong(dir, loopSong(marks), true);
  ASSERT_TRUE(song.conv->writeXM(dir.file("song.xm").c_str())) << convErrorText();
  Bytes bytes = readFileBytes(dir.file("song.xm"));
  openmpt_module* mod = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mod, nullptr);
  openmpt_module_set_repeat_count(mod, 1);
  std::vector<int16_t> frames(16);
  // Frames played when position 1 row 0 begins: the first pass, the repeat, and where the
  // player stands when the repeat is used up.
  std::vector<std::size_t> arrivals;
  std::size_t played = 0;
  bool atRestart = false;
  for (std::size_t n; (n = openmpt_module_read_mono(mod, 8000, frames.size(), frames.data())) > 0;
       played += n) {
    bool now = openmpt_module_get_current_order(mod) == 1 &&
               openmpt_module_get_current_row(mod) == 0;
    if (now && !atRestart) arrivals.push_back(played);
    atRestart = now;
  }
  openmpt_module_destroy(mod);
  ASSERT_EQ(arrivals.size(), 3u);
  double first = double(arrivals[1] - arrivals[0]), second = double(arrivals[2] - arrivals[1]);
  EXPECT_NEAR(second / first, 1.0, 0.01) << first << " frames, then " << second;
}

// A loop end at the end of bar 255 leaves 255 patterns to play: the pattern limit applies to
// the order list cut at the loop end, not to the grid that holds the marker's row. One row
// later the song needs 256 patterns and is refused.
TEST(LoopPoints, TheLimitAppliesAfterTheCutAtTheLoopEnd) {
  for (int endRow : {0, 1}) {
    SCOPED_TRACE(endRow);
    Song song(2);
    song.instrument(0).program(0, 0, 1, 0);
    for (int j = 0; j < 255; ++j) song.noteOn(j, 0, 1, 60).noteOff(j, 2, 1, 60);
    song.patterns(256);
    song.midi->loopMarkers.push_back({255, static_cast<uint8_t>(endRow), false});
    song.conv().game.loopPoints = true;
    setConvError(0);
    if (endRow == 1) {
      EXPECT_FALSE(song.convert());
      EXPECT_EQ(convError(), 4);
      continue;
    }
    ASSERT_TRUE(song.convert()) << convErrorText();
    EXPECT_EQ(song.headerField(XmModuleHeader::kSongLength), 255);
    EXPECT_EQ(song.conv().patterns.size(), 255u);
  }
}
