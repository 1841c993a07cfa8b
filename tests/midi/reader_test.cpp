// The file reader: header checks, the error table, meta and system events, running status, names.
#include <cstring>

#include "core/progress.h"
#include "midi_test_util.h"

using smf::endOfTrack;

namespace {
const SmfTrack kEmptyTrack = {{0, endOfTrack()}};

Bytes firstBytes(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); }

Bytes withEvent(const Bytes& event) {
  return SmfBuilder().track({{0, {0x90, 60, 100}}, {0, event}, {0, endOfTrack()}}).bytes();
}
}  // namespace

TEST_F(MidiTest, FailuresAndTheirMessages) {
  struct Case {
    const char* name;
    Bytes file;
    int code;
    const char* message;
  } cases[] = {
      {"empty file", {}, 2, "The file is not a MIDI file"},
      {"13 header bytes", firstBytes(SmfBuilder().bytes(), 13), 2, "The file is not a MIDI file"},
      {"RIFF tag", SmfBuilder().headerTag("RIFF").track(kEmptyTrack).bytes(), 2,
       "The file is not a MIDI file"},
      {"format 0", SmfBuilder().format(0).track(kEmptyTrack).bytes(), 3,
       "The MIDI file is not a format 1 MIDI file"},
      {"format 2", SmfBuilder().format(2).track(kEmptyTrack).bytes(), 3,
       "The MIDI file is not a format 1 MIDI file"},
      {"format 0, division 0", SmfBuilder().format(0).division(0).track(kEmptyTrack).bytes(), 3,
       "The MIDI file is not a format 1 MIDI file"},
      {"division 0", SmfBuilder().division(0).track(kEmptyTrack).bytes(), 8,
       "The MIDI file's time division is not supported"},
      {"SMPTE division", SmfBuilder().division(0xE728).track(kEmptyTrack).bytes(), 8,
       "The MIDI file's time division is not supported"},
      {"header of 8 bytes",
       SmfBuilder().headerLength(8).headerExtra({0, 0}).track(kEmptyTrack).bytes(), 4,
       "A track was expected"},
      {"vendor chunk between tracks",
       SmfBuilder().track(kEmptyTrack).chunk("XFIH", {1, 2}).track(kEmptyTrack).trackCount(2)
           .bytes(), 4, "A track was expected"},
      {"a track missing", SmfBuilder().track(kEmptyTrack).trackCount(2).bytes(), 4,
       "A track was expected"},
      {"track without end", SmfBuilder().track({{0, {0x90, 60, 100}}}).bytes(), 4,
       "A track was expected"},
      {"meta type 0x60", withEvent({0xFF, 0x60, 0x00}), 6, "Unknown meta-event (96)"},
      {"meta type 0x7E", withEvent({0xFF, 0x7E, 0x00}), 6, "Unknown meta-event (126)"},
      {"song position 0xF2", withEvent({0xF2, 0, 0}), 7, "Unknown MIDI event (242)"},
      {"tune request 0xF6", withEvent({0xF6}), 7, "Unknown MIDI event (246)"},
      {"clock 0xF8", withEvent({0xF8}), 7, "Unknown MIDI event (248)"},
      {"active sensing 0xFE", withEvent({0xFE}), 7, "Unknown MIDI event (254)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.file));
    EXPECT_EQ(midiError(), c.code);
    EXPECT_STREQ(midiErrorText(), c.message);
  }
}

TEST_F(MidiTest, MissingFileAndOtherCodes) {
  MIDIfile m(*settings);
  EXPECT_FALSE(m.load(dir.file("none.mid").c_str()));
  EXPECT_EQ(midiError(), kMidiCantOpen);
  EXPECT_STREQ(midiErrorText(), "Can't open the file");
  EXPECT_FALSE(m.load(dir.path().c_str()));  // a folder is not a file
  EXPECT_EQ(midiError(), kMidiCantOpen);

  struct Case {
    int16_t code;
    const char* message;
  } cases[] = {{5, "All tracks have been read"},
               {9, "There is not enough memory to read the MIDI file"},
               {0, "?"},
               {10, "?"},
               {-1, "?"}};
  for (const Case& c : cases) {
    setMidiError(c.code);
    EXPECT_STREQ(midiErrorText(), c.message) << c.code;
  }
}

TEST_F(MidiTest, TrackCountOfTheHeaderRules) {
  // Fewer announced than present: the rest is not read.
  ASSERT_TRUE(load(SmfBuilder()
                       .track(kEmptyTrack)
                       .track({{0, {0x90, 60, 100}}, {0, endOfTrack()}})
                       .trackCount(1)));
  EXPECT_EQ(midi->tracksRead, 1);
  EXPECT_EQ(midi->stats->notes, 0u);

  // None announced: one empty pattern.
  ASSERT_TRUE(load(SmfBuilder().trackCount(0)));
  EXPECT_EQ(midi->patternCount(), 1);
  EXPECT_EQ(midi->stats->bars, 1u);
  EXPECT_EQ(midi->stats->channels, 0u);
  EXPECT_EQ(midi->stats->tracks, 0u);
  EXPECT_EQ(midi->stats->format, 1u);
}

// Meta events that carry nothing for the grid are skipped whole, whatever their length, and the
// next event is read right after them.
TEST_F(MidiTest, SkippedMetaEvents) {
  Bytes skipped[] = {
      smf::meta(0x00, {0, 1}),
      smf::text(0x01, std::string(200, 'x')),  // length as a two-byte varlen
      smf::text(0x02, "(c)"),
      smf::text(0x04, "Piano"),
      smf::text(0x05, "la"),
      smf::text(0x06, "Verse"),
      smf::text(0x07, "cue"),
      smf::text(0x08, "program"),
      smf::text(0x09, "device"),
      smf::text(0x0F, "text 15"),
      {0xFF, 0x20, 0x01, 0x03},
      smf::port(1),
      smf::smpteOffset(0x60, 1, 2, 3, 4),
      smf::timeSignature(3, 3),
      smf::keySignature(2, 1),
      smf::meta(0x7F, {0x00, 0x00, 0x41, 1, 2, 3}),
      smf::sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}),
      {0xF7, 0x03, 0x01, 0x02, 0xF7},
  };
  for (const Bytes& meta : skipped) {
    SCOPED_TRACE(testing::Message() << "event " << int(meta[0]) << " " << int(meta[1]));
    ASSERT_TRUE(loadTrack({{0, {0x90, 60, 100}}, {0, meta}, {0, {61, 100}}, {0, endOfTrack()}}))
        << midiErrorText();
    EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 9, 60, 100}, {1, 9, 61, 100}}));
    EXPECT_EQ(midi->stats->tempo, 0u);
  }
}

// The loop markers of game music are kept with their place on the grid (in any case); any
// other marker, one that merely begins like them included, is skipped. Nothing else changes.
TEST_F(MidiTest, LoopMarkersKeepTheirPlace) {
  ASSERT_TRUE(loadTrack({{0, {0x90, 60, 100}},
                         {100, smf::text(0x06, "loopStart")},
                         {0, smf::text(0x06, "loopStarting")},
                         {0, smf::text(0x06, "Verse")},
                         {1500, smf::text(0x06, "LoopEnd")},
                         {0, {0x80, 60, 0}},
                         {0, endOfTrack()}}))
      << midiErrorText();
  ASSERT_EQ(midi->loopMarkers.size(), 2u);
  EXPECT_EQ(midi->loopMarkers[0].pattern, 0);
  EXPECT_EQ(midi->loopMarkers[0].row, 4);  // (100 + 12) * 64 / 1536
  EXPECT_TRUE(midi->loopMarkers[0].start);
  EXPECT_EQ(midi->loopMarkers[1].pattern, 1);
  EXPECT_EQ(midi->loopMarkers[1].row, 3);  // (1600 + 12 - 1536) * 64 / 1536
  EXPECT_FALSE(midi->loopMarkers[1].start);
  EXPECT_EQ(gridEntryCount(*midi), 2);
  EXPECT_EQ(midi->stats->notes, 1u);
}

TEST_F(MidiTest, RunningStatus) {
  // Program change and channel pressure read one data byte; a lyric between two running-status
  // notes changes nothing; a data byte before any status is read with the next byte and dropped.
  ASSERT_TRUE(loadTrack({{0, {0x40, 0x41}},
                         {0, {0xC3, 7}},
                         {0, {8}},
                         {0, {0xD3, 90}},
                         {0, {91}},
                         {0, {0x93, 60, 100}},
                         {0, smf::text(0x05, "la")},
                         {0, {62, 100}},
                         {0, smf::sysex({0x7E, 0xF7})},
                         {0, {64, 100}},
                         {0, endOfTrack()}}));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{4, 12, 7, 0},
                                                         {4, 12, 8, 0},
                                                         {4, 13, 90, 0},
                                                         {4, 13, 91, 0},
                                                         {4, 9, 60, 100},
                                                         {4, 9, 62, 100},
                                                         {4, 9, 64, 100}}));
  EXPECT_EQ(midi->stats->notes, 3u);
}

// The reader takes a file 16 KiB at a time: wherever that edge falls inside a message (its
// delta, status or data bytes), the message reads as it does away from the edge.
TEST_F(MidiTest, MessagesAcrossTheReadBufferEdgeReadAlike) {
  auto read = [&](std::size_t padding) {
    SmfTrack events = {{0, smf::text(0x01, std::string(padding, 'x'))},
                       {20000, {0x93, 60, 100}},
                       {0, {62, 90}},
                       {200, {0xC3, 7}},
                       {0, {0xE3, 0, 80}},
                       {1, {0x83, 60, 0}},
                       {0, {62, 0}},
                       {0, endOfTrack()}};
    EXPECT_TRUE(loadTrack(events));
    std::vector<Entry> all;
    for (int p = 0; p < 16; ++p) {
      for (int r = 0; r < 64; ++r) {
        for (const Entry& e : rowEntries(*midi, p, r)) all.push_back(e);
      }
    }
    return all;
  };
  const std::vector<Entry> away = read(10);
  ASSERT_EQ(away.size(), 6u);
  for (std::size_t padding = 16320; padding < 16360; ++padding) {
    SCOPED_TRACE(padding);
    EXPECT_EQ(read(padding), away);
  }
}

// The end-of-track event ends the running status with the track: the next track starts without.
TEST_F(MidiTest, RunningStatusDoesNotCrossTracks) {
  ASSERT_TRUE(load(SmfBuilder()
                       .track({{0, {0x90, 60, 100}}, {0, endOfTrack()}})
                       .track({{0, {61, 100}}, {0, endOfTrack()}})));
  EXPECT_EQ(rowEntries(*midi, 0, 0), (std::vector<Entry>{{1, 9, 60, 100}}));
}

TEST_F(MidiTest, SongNameFromTheFirstTrack) {
  struct Case {
    const char* name;
    std::vector<std::string> firstTrack, secondTrack;
    std::string expected;  // all 20 bytes
  } cases[] = {
      {"25 characters", {"ABCDEFGHIJKLMNOPQRSTUVWXY"}, {}, "ABCDEFGHIJKLMNOPQRST"},
      {"5 characters", {"Hello"}, {}, std::string("Hello") + std::string(15, '\0')},
      {"later tracks ignored", {"One"}, {"Two"}, std::string("One") + std::string(17, '\0')},
      {"only a later track", {}, {"Two"}, std::string(20, '\0')},
      {"last name wins", {"First name", "Last"}, {}, std::string("Last") + std::string(16, '\0')},
      {"cut at a zero byte", {std::string("Ab\0cd", 5)}, {},
       std::string("Ab") + std::string(18, '\0')},
      {"empty name", {"Old", ""}, {}, std::string(20, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmfTrack first, second;
    for (const std::string& n : c.firstTrack) first.push_back({0, smf::trackName(n)});
    for (const std::string& n : c.secondTrack) second.push_back({0, smf::trackName(n)});
    first.push_back({0, {0x90, 60, 100}});  // the next event is read right after the name
    first.push_back({0, endOfTrack()});
    second.push_back({0, endOfTrack()});
    ASSERT_TRUE(load(SmfBuilder().track(first).track(second)));
    EXPECT_EQ(std::string(midi->songName, sizeof midi->songName), c.expected);
    EXPECT_EQ(midi->stats->notes, 1u);
  }
}

// A file as sequencers write it: conductor track with signatures, tempo, SMPTE offset and
// markers, instrument tracks with port, sysex, controllers, pitch wheel and running status.
TEST_F(MidiTest, SequencerStyleFile) {
  ASSERT_TRUE(load(smf::sequencerStyleSong())) << midiErrorText();
  const MidiStats& s = *midi->stats;
  EXPECT_EQ(s.format, 1u);
  EXPECT_EQ(s.tracks, 3u);
  EXPECT_EQ(s.notes, 8u);
  EXPECT_EQ(s.pan, 2u);
  EXPECT_EQ(s.volume, 2u);
  EXPECT_EQ(s.expression, 1u);
  EXPECT_EQ(s.pitch, 3u);
  EXPECT_EQ(s.tempo, 2u);
  EXPECT_EQ(s.modulation, 1u);
  EXPECT_EQ(s.channels, 2u);
  EXPECT_EQ(midi->channelMask, 0x3u);
  EXPECT_EQ(midi->longestTrack, 1536u);
  EXPECT_EQ(s.bars, 5u);
  EXPECT_EQ(midi->patternCount(), 2);  // the conductor's end at tick 1536 opens pattern 1
  EXPECT_EQ(std::string(midi->songName), "Demo Song");
  EXPECT_EQ(midi->tracksRead, 3);
  // Tempo entries of the conductor come first in their rows: 480 rows/min, then 600 at tick 768.
  EXPECT_EQ(rowEntries(*midi, 0, 0).front(), (Entry{0, 15, 1, 224}));
  EXPECT_EQ(rowEntries(*midi, 0, 32), (std::vector<Entry>{{0, 15, 2, 88}}));
}

namespace {
// A display that records what the loader's reporter does with it.
struct RecordingDisplay : ProgressDisplay {
  bool busy() const override { return attached != nullptr; }
  void begin(ProgInt& r) override {
    attached = &r;
    total = r.total;
    caption = r.caption;
  }
  void refresh() override { lastCount = attached->count; }
  void end() override {
    attached = nullptr;
    ++ends;
  }
  ProgInt* attached = nullptr;
  int total = 0, lastCount = 0, ends = 0;
  std::string caption;
};
int pumps = 0;
void countPump() { ++pumps; }
}  // namespace

TEST_F(MidiTest, ProgressAndPump) {
  RecordingDisplay display;
  setProgressDisplay(&display);
  setPumpHook(countPump);
  pumps = 0;

  // 3 tracks of 45, 19 and 1 events: the pump runs before the 20th and 40th of the first only.
  SmfTrack long_track, short_track;
  for (int i = 0; i < 44; ++i) long_track.push_back({1, {0x90, 60, 100}});
  long_track.push_back({0, endOfTrack()});
  for (int i = 0; i < 18; ++i) short_track.push_back({1, {0x90, 60, 100}});
  short_track.push_back({0, endOfTrack()});
  bool ok = load(SmfBuilder().track(long_track).track(short_track).track(kEmptyTrack));
  setProgressDisplay(nullptr);
  setPumpHook(nullptr);

  ASSERT_TRUE(ok);
  EXPECT_EQ(display.caption, "Loading MIDI File");
  EXPECT_EQ(display.total, 4);
  EXPECT_EQ(display.lastCount, 4);
  EXPECT_EQ(display.ends, 1);
  EXPECT_EQ(pumps, 2);
}

TEST_F(MidiTest, FailedLoadReleasesTheDisplay) {
  RecordingDisplay display;
  setProgressDisplay(&display);
  bool ok = load(SmfBuilder().track({{0, {0xFF, 0x60, 0}}}));
  setProgressDisplay(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(display.ends, 1);
  EXPECT_EQ(display.attached, nullptr);
}

// The reporter's step count is 16 bits signed: a header announcing 40,000 tracks must not turn
// it negative.
TEST_F(MidiTest, ProgressTotalStaysPositiveForManyTracks) {
  RecordingDisplay display;
  setProgressDisplay(&display);
  bool ok = load(SmfBuilder().track(kEmptyTrack).trackCount(40000));
  setProgressDisplay(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(midiError(), kMidiTrackExpected);
  EXPECT_EQ(display.total, INT16_MAX);
}
