// The song scan reads every file as the MIDI reader does: the same notes, tempo changes,
// tracks and length where the reader accepts the file, the same failure where it does not.
#include "midi/song_scan.h"

#include "midi_test_util.h"

namespace {
using smf::varLenPadded;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A track chunk of raw bytes, for deltas the builder writes in their shortest form only.
Bytes rawTrack(const Bytes& events) {
  Bytes chunk{'M', 'T', 'r', 'k', 0, 0, 0, 0};
  chunk[7] = static_cast<uint8_t>(events.size());
  chunk[6] = static_cast<uint8_t>(events.size() >> 8);
  return cat({chunk, events});
}

class SongScanTest : public MidiTest {
protected:
  // Loads the file and scans it; both must agree on everything they both count.
  void expectOneAnswer(const Bytes& file, const Extensions& x, const std::string& name) {
    std::string path = dir.file("scan.mid");
    writeFileBytes(path, file);
    MIDIfile reader(*settings, x);
    bool read = reader.load(path.c_str());
    int16_t readerCode = midiError();
    setMidiError(0);
    std::optional<SongScan> scan = scanSong(path, 10, x);
    ASSERT_EQ(scan.has_value(), read) << name << ": reader code " << readerCode;
    if (!read) {
      EXPECT_EQ(midiError(), readerCode) << name;
      return;
    }
    uint32_t notes = 0;
    for (const ChannelUse& u : scan->channels) notes += u.notes;
    EXPECT_EQ(notes, reader.stats->notes) << name;
    EXPECT_EQ(scan->tempos.size(), reader.stats->tempo) << name;
    EXPECT_EQ(scan->tracks, reader.stats->tracks) << name;
    EXPECT_EQ(scan->format, reader.stats->format) << name;
    EXPECT_EQ(scan->lengthTicks, reader.longestTrack) << name;
  }
};

TEST_F(SongScanTest, TheScanAndTheReaderGiveOneAnswer) {
  const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
  const struct {
    const char* name;
    Bytes track;
  } cases[] = {
      {"a five-byte delta time",
       cat({{0x00, 0x90, 60, 100}, varLenPadded(96, 5), {0x90, 64, 100}, end})},
      {"a data byte before any status",
       cat({{0x00, 60, 100, 0x00, 0x90, 60, 100}, end})},
      {"running status across meta and system-exclusive events",
       cat({{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0xFF, 0x01, 0x01, 'x'},
            {0x10, 64, 100}, end})},
      {"a tempo whose length byte is wrong",
       cat({{0x00, 0xFF, 0x51, 0x7F, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100}, end})},
      {"a long text event", cat({{0x00}, smf::text(0x01, std::string(300, 'a')),
                                 {0x00, 0x90, 60, 1}, end})},
      {"an unknown meta event", cat({{0x00, 0xFF, 0x60, 0x00}, end})},
      {"an unknown status", cat({{0x00, 0xF4}, end})},
      {"a track that ends early", Bytes{0x00, 0x90, 60, 100, 0x81}},
  };
  for (const auto& c : cases) {
    Bytes file = SmfBuilder().raw(rawTrack(c.track)).trackCount(1).bytes();
    expectOneAnswer(file, Extensions{}, c.name);
    Bytes zero = SmfBuilder().format(0).raw(rawTrack(c.track)).trackCount(1).bytes();
    Extensions format0;
    format0.set(Ext::Format0, 1);
    expectOneAnswer(zero, format0, std::string(c.name) + " (format 0)");
    expectOneAnswer(zero, Extensions{}, std::string(c.name) + " (format 0, not read)");
  }
}

// The program of a note is the one in force at its time, whichever track changed it; a change
// at the same tick counts only for the notes after it in the file.
TEST_F(SongScanTest, ProgramsAreTakenInTimeOrderAcrossTracks) {
  Bytes file = SmfBuilder()
                   .track({{0, {0x90, 60, 100}}, {96, {0x90, 62, 100}}, {96, {0x90, 64, 100}},
                           {0, {0x99, 36, 100}}, {0, smf::endOfTrack()}})
                   .track({{96, {0xC0, 5}}, {96, {0xC0, 7}}, {0, {0xC9, 9}},
                           {0, smf::endOfTrack()}})
                   .bytes();
  std::string path = dir.file("programs.mid");
  writeFileBytes(path, file);
  Extensions defaultProgram;
  defaultProgram.set(Ext::DefaultProgram, 1);
  std::optional<SongScan> scan = scanSong(path, 10, defaultProgram);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->channels[0].programs, (std::set<int>{0, 5}));  // 7 comes after the last note
  EXPECT_EQ(scan->channels[0].notes, 3u);
  EXPECT_EQ(scan->channels[9].drumKeys, (std::set<int>{36}));
  EXPECT_TRUE(scan->channels[9].programs.empty());
  EXPECT_EQ(scan->channels[9].drumKits, (std::set<int>{0}));  // kit 9 comes after its note
  // Without it the notes before the first change have no program: they are lost.
  scan = scanSong(path, 10);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->channels[0].programs, (std::set<int>{5}));
  EXPECT_EQ(scan->channels[0].notesBeforeProgram, 2u);
  file = SmfBuilder()
             .track({{0, {0xC0, 5}}, {96, {0x90, 60, 100}}, {96, {0xC0, 7}}, {0, {0x90, 62, 100}},
                     {0, smf::endOfTrack()}})
             .bytes();
  writeFileBytes(path, file);
  scan = scanSong(path, 10);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->channels[0].programs, (std::set<int>{5, 7}));
}
}  // namespace
