// The XM writer: records and their order, the instrument table, the drum optimisation, failures
// of XI files, and the all-or-nothing rule under failing writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/conv_error.h"
#include "core/progress.h"
#include "midi_builder.h"
#include "platform/safe_file.h"
#include "writer_fixture.h"
#include "platform/byte_io.h"
#include "xm/xi_file.h"

using Bytes = std::vector<uint8_t>;

namespace {
// Joins the data of the listed samples only, which is what a module should hold once the others
// have been dropped.
Bytes concat(const std::vector<XiSampleDesc>& samples, std::initializer_list<int> which) {
  Bytes out;
  for (int s : which) out.insert(out.end(), samples[s].data.begin(), samples[s].data.end());
  return out;
}

// The packed form of a fixture pattern: the note in row 0 of channel 0, the key-off in row 32.
Bytes fixturePattern(uint8_t note, int channels) {
  // The size at offset 7 stays 0 until the cells are in place and can be counted.
  Bytes p = {9, 0, 0, 0, 0, 64, 0, 0, 0};
  p.insert(p.end(), {0x87, note, 1, 0x50});
  // Rows 0 to 31 hold 32 * channels cells, and each one after the note is a single empty flag
  // byte. With 4 channels that is 127 bytes here and again after the key-off, so the packed data
  // is 4 + 127 + 2 + 127 = 260 bytes, the 4 * 64 + 4 used in the size checks.
  p.insert(p.end(), 32 * channels - 1, 0x80);
  p.insert(p.end(), {0x81, 97});
  p.insert(p.end(), 32 * channels - 1, 0x80);
  put16le(p.data() + 7, static_cast<uint16_t>(p.size() - 9));
  return p;
}

// Six looped samples of 100 to 150 bytes. The lengths all differ, so data that is dropped or put
// in the wrong place shows up in the comparison.
XiDesc sixDrums() {
  std::vector<XiSampleDesc> s;
  for (int i = 0; i < 6; ++i) {
    XiSampleDesc d = xiSample("drum " + std::to_string(i), 100 + 10 * i,
                              static_cast<uint8_t>(16 * i));
    d.loopStart = 4;
    d.loopLength = 8;
    d.finetune = -3;
    d.relative = 5;
    s.push_back(d);
  }
  std::array<uint8_t, 96> keys{};
  // Keys 35 to 40 play samples 0 to 5 in turn; the remaining keys keep the value 0.
  for (int k = 35; k < 41; ++k) keys[k] = static_cast<uint8_t>(k - 35);
  return xiDrumKit("Kit", s, keys);
}
}  // namespace

TEST_F(WriterTest, WritesHeaderPatternsAndInstrumentsInOrder) {
  makeConverter(2, 4);
  XiDesc piano = xiInstrument("Piano", 100);
  XiDesc strings = xiInstrument("Strings", 45000);  // more than one chunk of the work buffer
  XiSampleDesc wide = xiSample("16-bit", 64, 0x40);
  // Marks the sample as 16-bit. Its length is still given in bytes, so it adds 64 to the file, not
  // 128.
  wide.type = 0x10;
  strings.samples.push_back(wide);
  addInstrument(0, piano);
  addInstrument(48, strings);
  ASSERT_TRUE(write());

  Bytes file = written();
  WrittenModule m = splitModule(file);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.header, Bytes(conv->header.bytes, conv->header.bytes + 336));
  ASSERT_EQ(m.patterns.size(), 2u);
  EXPECT_EQ(m.patterns[0], fixturePattern(49, 4));
  EXPECT_EQ(m.patterns[1], fixturePattern(50, 4));
  ASSERT_EQ(m.instruments.size(), 2u);
  const XiDesc* xi[] = {&piano, &strings};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const WrittenInstrument& w = m.instruments[i];
    Bytes xiHeader = buildXiHeader(*xi[i]);
    // The name moves from offset 21 of the XI header to offset 4 of the module's instrument
    // header, and the 208 bytes from offset 66 move to offset 33. Both blocks must arrive
    // unchanged.
    EXPECT_EQ(Bytes(w.header.begin() + 4, w.header.begin() + 26),
              Bytes(xiHeader.begin() + 21, xiHeader.begin() + 43));
    EXPECT_EQ(Bytes(w.header.begin() + 33, w.header.begin() + 241),
              Bytes(xiHeader.begin() + 66, xiHeader.begin() + 274));
    ASSERT_EQ(w.sampleHeaders.size(), xi[i]->samples.size());
    Bytes data;
    for (std::size_t s = 0; s < xi[i]->samples.size(); ++s) {
      EXPECT_EQ(w.sampleHeaders[s], buildXiSampleHeader(xi[i]->samples[s]));
      data.insert(data.end(), xi[i]->samples[s].data.begin(), xi[i]->samples[s].data.end());
    }
    EXPECT_EQ(w.data, data);
  }
  // 336 for the module header, 2 * 269 for the patterns, 403 for the piano and 45407 for the
  // strings with their two samples: 46684 bytes.
  EXPECT_EQ(file.size(), 336u + 2 * (9 + 4 * 64 + 4) + (263 + 40 + 100) + (263 + 80 + 45064));
  EXPECT_TRUE(moduleFileMatches(target(), expectedCounts()));

  // Writing changes nothing in the converter: a second write replaces the file with the same.
  ASSERT_TRUE(write());
  EXPECT_EQ(written(), file);
  // The folder listing also proves that no working file stays behind next to the module.
  EXPECT_EQ(out.entries(), std::vector<std::string>{"song.xm"});
}

TEST_F(WriterTest, SharedPatternsFollowTheOrderTable) {
  makeConverter(5, 2);
  // After merging: three distinct patterns played as 0, 1, 0, 2, 1.
  conv->patterns.truncate(3);
  // The header's pattern count is separate from the pattern list, so shortening the list has to be
  // matched here. The song length stays 5.
  conv->header.set(XmModuleHeader::kPatterns, 3);
  const uint8_t order[] = {0, 1, 0, 2, 1};
  std::memcpy(conv->header.bytes + XmModuleHeader::kOrder, order, 5);
  addInstrument(0, xiInstrument("Piano"));
  ASSERT_TRUE(write());
  WrittenModule m = splitModule(written());
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(m.patterns.size(), 3u);
  // The fixture starts at note 49 and adds the pattern number, so pattern 2 carries note 51.
  EXPECT_EQ(m.patterns[2], fixturePattern(51, 2));
  EXPECT_TRUE(moduleFileMatches(target(), {2, 3, 5, 1, 1}));
}

TEST_F(WriterTest, FullPatternsOf32Channels) {
  makeConverter(1, 32);
  for (int i = 0; i < 64 * 32; ++i) conv->patterns[0].cells[i] = PatternCell{49, 1, 0x40, 8, 0x81};
  addInstrument(0, xiInstrument("Piano"));
  ASSERT_TRUE(write());
  WrittenModule m = splitModule(written());
  ASSERT_TRUE(m.ok);
  // With all five fields set a cell is stored without a flag byte, so 64 * 32 cells of 5 bytes
  // give 10240.
  EXPECT_EQ(get16le(m.patterns[0].data() + 7), 10240);
  EXPECT_TRUE(moduleFileMatches(target(), expectedCounts()));
}

// A channel setting past 32 (the record filled by hand, not by a front end) does not widen the
// rows the writer reads: the cells were laid out 32 to a row, and the module is the same.
TEST_F(WriterTest, ASettingPast32ChannelsReadsRowsOf32Cells) {
  makeConverter(1, 32);
  for (int i = 0; i < 64 * 32; ++i) conv->patterns[0].cells[i] = PatternCell{49, 1, 0x40, 8, 0x81};
  ASSERT_TRUE(write());
  Bytes expected = written();
  // Only the setting changes: the header still says 32 channels, and the pattern keeps its 2048
  // cells. Stepping 40 cells per row would misplace every row after the first.
  settings->channels = 40;
  ASSERT_TRUE(write());
  EXPECT_EQ(written(), expected);
}

TEST_F(WriterTest, EmptyInstrumentTableEndsAfterThePatterns) {
  makeConverter(3, 2);
  ASSERT_TRUE(write());
  // Each pattern takes 9 + 128 + 4 = 141 bytes, which leaves no room for even one instrument
  // header.
  EXPECT_EQ(written().size(), 336u + 3 * (9 + 2 * 64 + 4));
  EXPECT_TRUE(moduleFileMatches(target(), {2, 3, 3, 0, 0}));
}

TEST_F(WriterTest, InstrumentsWithoutSamples) {
  makeConverter(1, 2);
  XiDesc none;
  none.name = "Silent";
  addInstrument(3, none);
  std::string bare = xiDir.file("bare.xi");
  // A file this short is accepted, with everything after the text taken as zero. The expected
  // header therefore holds just the two sizes, 263 and 40, and neither name nor samples.
  writeFileBytes(bare, Bytes(kXiIdText, kXiIdText + 21));  // only the identification text
  setField(settings->inst[7], bare);
  // The entry is made by hand because addInstrument would write a complete XI file. Program 7 is
  // stored as 8, and the header's count is raised to match.
  conv->stats.instrumentTable[2] = 8;
  conv->header.set(XmModuleHeader::kInstruments, 2);
  ASSERT_TRUE(write());
  Bytes file = written();
  ASSERT_EQ(file.size(), 336u + (9 + 2 * 64 + 4) + 2 * 263);
  WrittenModule m = splitModule(file);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(get16le(m.instruments[0].header.data() + 27), 0);
  Bytes bareHeader(263, 0);
  bareHeader[0] = 0x07;  // 263
  bareHeader[1] = 0x01;
  bareHeader[29] = 40;
  EXPECT_EQ(m.instruments[1].header, bareHeader);
  EXPECT_TRUE(moduleFileMatches(target(), {2, 1, 1, 2, 0}));
}

TEST_F(WriterTest, DrumKitIsWrittenWholeWithoutTheOptimisation) {
  makeConverter(1, 4);
  XiDesc kit = sixDrums();
  settings->optimization = 1;  // only pattern sharing
  addInstrument(0, xiInstrument("Piano"));
  addDrumKit(kit);
  // Puts the kit between two melodic instruments, so the drums are expected as the second record
  // and their data must not run into either neighbour.
  addInstrument(40, xiInstrument("Violin"));
  ASSERT_TRUE(write());
  WrittenModule m = splitModule(written());
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(m.instruments.size(), 3u);
  const WrittenInstrument& drums = m.instruments[1];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(drums.header.data() + 4), 3), "Kit");
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(drums.sampleHeaders[s], buildXiSampleHeader(kit.samples[s]));
  }
  EXPECT_EQ(drums.data, concat(kit.samples, {0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(moduleFileMatches(target(), expectedCounts()));
}

// Samples 2 and 4 are never played, and sample 0 can never be marked (key-map value 0 means no
// drum): all three keep their headers, with length 0 and no name, and lose their data.
TEST_F(WriterTest, UnusedDrumSamplesAreDroppedWithTheOptimisation) {
  makeConverter(1, 4);
  XiDesc kit = sixDrums();
  settings->optimization = 3;
  for (int s : {1, 3, 5}) conv->stats.drumSampleUsed[s] = 1;
  for (int s = 6; s < 16; ++s) conv->stats.drumSampleUsed[s] = 1;  // samples the kit lacks
  XiDesc piano = xiInstrument("Piano");
  addInstrument(0, piano);  // a melodic instrument is never thinned
  addDrumKit(kit);
  ASSERT_TRUE(write());
  WrittenModule m = splitModule(written());
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.instruments[0].data, piano.samples[0].data);
  const WrittenInstrument& drums = m.instruments[1];
  ASSERT_EQ(drums.sampleHeaders.size(), 6u);
  for (int s = 0; s < 6; ++s) {
    SCOPED_TRACE(s);
    Bytes expected = buildXiSampleHeader(kit.samples[s]);
    // The even samples are exactly the dropped ones: 0, 2 and 4. The length is the first field of
    // the sample header and the name starts at offset 18; the bytes between them must survive.
    if (s % 2 == 0) {
      put32le(expected.data(), 0);
      std::fill(expected.begin() + 18, expected.end(), 0);
    }
    EXPECT_EQ(drums.sampleHeaders[s], expected);  // loop, finetune and the rest stay
  }
  EXPECT_EQ(drums.data, concat(kit.samples, {1, 3, 5}));
  // Dropped samples still count, because their headers remain: the piano's one and the kit's six
  // make 7.
  EXPECT_TRUE(moduleFileMatches(target(), expectedCounts()));
}

// With the notes each instrument is played with, a sample none of them maps to keeps its header,
// emptied (no length, loop or name), and loses its data; an instrument beyond the notes' list,
// like every one without the list, is written whole.
TEST_F(WriterTest, SamplesNoPlayedNoteMapsToLoseTheirData) {
  makeConverter(1, 4);
  XiDesc piano = xiInstrument("Piano");
  for (int i = 1; i < 4; ++i) {
    XiSampleDesc d = xiSample("piano " + std::to_string(i), 40 + i, static_cast<uint8_t>(i));
    d.loopStart = 4;
    d.loopLength = 8;
    // Gives the later samples a loop, so that clearing the loop of unused sample 2 makes a visible
    // difference.
    d.type = 1;
    piano.samples.push_back(d);
  }
  // Each sample covers 24 notes: 0 to 23 play sample 0, 24 to 47 sample 1, 48 to 71 sample 2 and
  // 72 to 95 sample 3. Note 30 thus keeps sample 1 and note 95 keeps sample 3.
  for (int n = 0; n < 96; ++n) piano.sampleMap[n] = static_cast<uint8_t>(n / 24);
  XiDesc organ = xiInstrument("Organ");
  addInstrument(0, piano);
  addInstrument(1, organ);
  // One set for two instruments: the organ has no entry, so its data must come through whole.
  std::vector<XmNoteSet> played(1);
  played[0].set(30).set(95);  // samples 1 and 3
  conv->playedNotes = played;
  ASSERT_TRUE(write());
  WrittenModule m = splitModule(written());
  ASSERT_TRUE(m.ok);
  const WrittenInstrument& written = m.instruments[0];
  ASSERT_EQ(written.sampleHeaders.size(), 4u);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    Bytes expected = buildXiSampleHeader(piano.samples[s]);
    if (s % 2 == 0) {
      // Length, loop start and loop length are the 32-bit fields at 0, 4 and 8. The loop kind is
      // in the low two bits of the type byte, so the mask leaves its other bits, such as the
      // 16-bit mark, as they were. Dropped drum samples differ here: they keep their loop.
      for (int field : {0, 4, 8}) put32le(expected.data() + field, 0);
      expected[14] = static_cast<uint8_t>(expected[14] & ~3);
      std::fill(expected.begin() + 18, expected.end(), 0);
    }
    EXPECT_EQ(written.sampleHeaders[s], expected);
  }
  EXPECT_EQ(written.data, concat(piano.samples, {1, 3}));
  EXPECT_EQ(m.instruments[1].data, organ.samples[0].data);
  EXPECT_TRUE(moduleFileMatches(target(), expectedCounts()));
}

TEST_F(WriterTest, MissingThirdXiFileLeavesNoFileAndAnOlderOneUnchanged) {
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older file" : "no older file");
    makeConverter(2, 4);
    addInstrument(0, xiInstrument("Piano"));
    addInstrument(1, xiInstrument("Bright Piano"));
    // Two good instruments come before the missing one, so the failure arises well into the
    // instrument table and not at its start.
    std::string missing = addMissingInstrument(2);
    Bytes old = {'o', 'l', 'd'};
    if (older) writeFileBytes(target(), old);
    // Clears the code left by the previous round, so the 2 checked below must come from this
    // write.
    setConvError(0);
    EXPECT_FALSE(write());
    EXPECT_EQ(convError(), 2);
    EXPECT_EQ(std::string(convErrorFile()), missing);
    EXPECT_EQ(std::string(convErrorText()), "Can't open the instrument file - " + missing);
    if (older) {
      EXPECT_EQ(written(), old);
      EXPECT_EQ(out.entries(), std::vector<std::string>{"song.xm"});
      std::filesystem::remove(target());
    } else {
      EXPECT_TRUE(out.entries().empty());
    }
    // Drops the converter before the next round replaces the midi object it was built on.
    conv.reset();
    samplesWritten = 0;
  }
}

TEST_F(WriterTest, RefusedXiFilesNameTheFile) {
  Bytes good = buildXi(xiInstrument("Piano", 50000));
  Bytes spoiled = good;
  // A single changed letter in the identification text is enough for the file to be refused.
  spoiled[0] = 'e';
  XiDesc many;
  // One more than the 16 samples an instrument may have.
  many.sampleCount = 17;
  XiDesc huge = xiInstrument("Huge", 10);
  huge.samples[0].length = 0xFFFFFFFFu;  // 4 GB declared, 10 bytes present
  struct Case {
    const char* name;
    Bytes xi;
    bool drumOptimised;  // the file is the drum kit, its samples unused and dropped
    int16_t code;
  };
  // The cut at 298 + 20 falls halfway through the first 40-byte sample header, while the cuts at
  // end() - 1 lose just the last byte of sample data. Every case expects code 3, for a file that
  // opens but has unusable content.
  const Case cases[] = {
      {"not an XI file", spoiled, false, 3},
      {"more than 16 samples", buildXi(many), false, 3},
      {"ends within the sample headers", Bytes(good.begin(), good.begin() + 298 + 20), false, 3},
      {"ends before its sample data", Bytes(good.begin(), good.end() - 1), false, 3},
      {"ends within dropped drum data", Bytes(good.begin(), good.end() - 1), true, 3},
      {"declares 4 GB of sample data", buildXi(huge), false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeConverter(1, 2);
    addInstrument(0, xiInstrument("Piano"));
    std::string path = xiDir.file("case.xi");
    writeFileBytes(path, c.xi);
    if (c.drumOptimised) {
      setField(settings->drumInst, path);
      conv->stats.instrumentTable[2] = kDrumInstrument;
      // Turns on the dropping of unused drum samples without pattern sharing. No sample is marked
      // as used, so none of the kit's data would be written, yet a kit that ends too early must
      // still be refused.
      settings->optimization = 2;
    } else {
      setField(settings->inst[9], path);
      conv->stats.instrumentTable[2] = 10;
    }
    conv->header.set(XmModuleHeader::kInstruments, 2);
    EXPECT_FALSE(write());
    EXPECT_EQ(convError(), c.code);
    EXPECT_EQ(std::string(convErrorFile()), path);
    EXPECT_TRUE(out.entries().empty());
    // The settings outlive each round's converter, so the next case would otherwise inherit the
    // drum optimisation.
    settings->optimization = 0;
  }
}

TEST_F(WriterTest, XiPathsThatCannotBeOpened) {
  // An empty path and a folder both fail at opening, so they give code 2 like a missing file, not
  // the 3 of a file with bad content.
  for (std::string path : {std::string(), xiDir.path()}) {
    makeConverter(1, 2);
    setField(settings->inst[0], path);
    conv->stats.instrumentTable[1] = 1;
    conv->header.set(XmModuleHeader::kInstruments, 1);
    EXPECT_FALSE(write());
    EXPECT_EQ(convError(), 2);
    EXPECT_EQ(std::string(convErrorFile()), path);
    EXPECT_TRUE(out.entries().empty());
  }
}

TEST_F(WriterTest, FailingWritesLeaveTheOlderFileUnchanged) {
  makeConverter(3, 8);
  addInstrument(0, xiInstrument("Piano", 50000));
  ASSERT_TRUE(write());
  const Bytes older = written();
  // Another module over the same target: each failure must leave the first one as it was.
  conv->header.set(XmModuleHeader::kBpm, 140);
  struct Case {
    const char* name;
    WriteFaults faults;
  };
  // The first value is the number of bytes that get through before writing fails, with -1 for no
  // limit. A pattern of 8 channels takes 525 bytes, so 336 + 9 + 300 stops inside the first one.
  // The older file has 52214 bytes, the last 50000 of them sample data, so 25000 before its end is
  // the middle of that data.
  const Case cases[] = {
      {"first write", {0, false, false}},
      {"in the patterns", {336 + 9 + 300, false, false}},
      {"in the sample data", {static_cast<int64_t>(older.size()) - 25000, false, false}},
      {"on close", {-1, true, false}},
      {"on rename", {-1, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWriteFaults(&c.faults);
    setConvError(0);
    bool ok = write();
    // Lifts the faults before anything is checked, so none of them reaches beyond the one write it
    // is meant for.
    setWriteFaults(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(convError(), 1);
    EXPECT_EQ(std::string(convErrorText()), "Can't create the file");
    EXPECT_EQ(written(), older);
    EXPECT_EQ(out.entries(), std::vector<std::string>{"song.xm"});
  }
  EXPECT_TRUE(write());  // without faults the new module replaces the old
  // The tempo change from 125 to 140 is what sets the new file apart from the old.
  EXPECT_NE(written(), older);
}

TEST_F(WriterTest, TargetsThatCannotBeCreated) {
  makeConverter(1, 2);
  // A path through folders that do not exist, a folder itself and an empty name. The final check
  // also shows that the writer does not create the missing folders.
  for (std::string name : {out.file("no/such/folder/song.xm"), out.path(), std::string()}) {
    SCOPED_TRACE(name);
    setConvError(0);
    EXPECT_FALSE(conv->writeXM(name.c_str()));
    EXPECT_EQ(convError(), 1);
  }
  EXPECT_TRUE(out.entries().empty());
}

TEST_F(WriterTest, WritesThroughASymbolicLink) {
  makeConverter(1, 2);
  ScratchDir elsewhere;
  writeFileText(elsewhere.file("real.xm"), "old");
  // Renaming a finished file onto the link would turn the link into a regular file and leave the
  // real one at its old text. The checks need the link to stay a link and the new bytes to land
  // behind it, with nothing extra in that folder.
  std::filesystem::create_symlink(elsewhere.file("real.xm"), target());
  ASSERT_TRUE(write());
  EXPECT_TRUE(std::filesystem::is_symlink(target()));
  EXPECT_EQ(readFileBytes(elsewhere.file("real.xm")).size(), 336u + 9 + 2 * 64 + 4);
  EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"real.xm"});
}

namespace {
// Keeps what the writer reports. refresh reads the count through the pointer stored by begin, so
// begin has to come first, and last ends up as the count at the final refresh.
struct RecordingDisplay : ProgressDisplay {
  bool busy() const override { return false; }
  void begin(ProgInt& r) override {
    reporter = &r;
    caption = r.caption;
    total = r.total;
  }
  void refresh() override { last = reporter->count; }
  void end() override { ended = true; }
  ProgInt* reporter = nullptr;
  std::string caption;
  int total = 0;
  int last = 0;
  bool ended = false;
};
int pumps = 0;
}  // namespace

TEST_F(WriterTest, ReportsProgressAndPumpsBeforeEachPatternAndInstrument) {
  makeConverter(4, 2);
  addInstrument(0, xiInstrument("Piano"));
  addInstrument(1, xiInstrument("Bright Piano"));
  RecordingDisplay display;
  setProgressDisplay(&display);
  pumps = 0;
  setPumpHook([] { ++pumps; });
  bool ok = write();
  // Both hooks are removed before the ASSERT, which leaves the test at once on failure; otherwise
  // the reporting code would keep a pointer to the local display.
  setProgressDisplay(nullptr);
  setPumpHook(nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(display.caption, "Writing XM File");
  // Four patterns, two instruments and one further step make 7, while the pump runs only for the
  // patterns and instruments, 6 times.
  EXPECT_EQ(display.total, 4 + 2 + 1);
  EXPECT_EQ(display.last, 7);
  EXPECT_TRUE(display.ended);
  EXPECT_EQ(pumps, 4 + 2);
}

// A song read and converted for real, then written: the players see what the converter reported.
TEST_F(WriterTest, ConvertedSongLoadsWithTheReportedCounts) {
  std::string songPath = out.file("song.mid");
  smf::sequencerStyleSong().write(songPath);
  std::string piano = xiDir.file("piano.xi");
  writeXi(piano, xiInstrument("Piano"));
  // With every program pointing to the same file, the song needs a single table entry whichever
  // programs it selects, and that file's one sample is the final 1 in the expected counts.
  for (auto& inst : settings->inst) setField(inst, piano);  // one XI file: one instrument
  settings->channels = 8;
  settings->optimization = 3;
  settings->drumChan = 0;  // the song plays channels 1 and 2 only
  midi = std::make_unique<MIDIfile>(*settings);
  ASSERT_TRUE(midi->load(songPath.c_str())) << midiErrorText();
  conv = std::make_unique<ConvXM>(*midi, *settings);
  ASSERT_TRUE(conv->convert()) << convErrorText();
  ASSERT_TRUE(write());
  EXPECT_EQ(conv->stats.instruments, 1);
  EXPECT_TRUE(moduleFileMatches(target(), {8, conv->stats.patterns, conv->stats.length,
                                           conv->stats.instruments, 1}));
}

// The checker itself must fail on what players refuse and on counts that differ.
TEST_F(WriterTest, ModuleCheckerNoticesDamageAndWrongCounts) {
  makeConverter(2, 4);
  addInstrument(0, xiInstrument("Piano"));
  ASSERT_TRUE(write());
  Bytes file = written();
  // The intact file has to pass first, or the refusals below would prove nothing.
  EXPECT_TRUE(moduleRenders(file));
  // Only the sample count is wrong, 2 in place of 1, so a checker that ignored that field would be
  // caught.
  EXPECT_FALSE(moduleMatches(file, {4, 2, 2, 1, 2}));
  // 100 bytes end inside the 336-byte module header, and the 4000 equal bytes after that have no
  // valid header at all.
  EXPECT_FALSE(moduleRenders(Bytes(file.begin(), file.begin() + 100)));
  EXPECT_FALSE(moduleRenders(Bytes(4000, 0x55)));
}
