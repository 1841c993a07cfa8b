// Hostile sizes in MIDI and XI files: every one is refused or read with memory that stays far
// below what its numbers claim. The peak figures are printed for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "peak_memory.h"
#include "scratch.h"
#include "xi_builder.h"
#include "xm/xi_file.h"

namespace {
constexpr long kBoundKib = 32 * 1024;  // generous: none of these needs more than a few hundred KiB

std::unique_ptr<ConvSettings> startupRecord() {
  auto s = std::make_unique<ConvSettings>();
  setStartupSettings(*s);
  return s;
}

Bytes repeated(uint8_t byte, std::size_t n) { return Bytes(n, byte); }

// A track chunk of raw bytes with the given length field (the reader does not use it).
Bytes trackChunk(const Bytes& body, uint32_t length) {
  Bytes out = {'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct MidiCase {
  const char* name;
  Bytes file;
  bool loads;
  int16_t error;  // midiError() when it does not load
  long boundKib;
};

std::vector<MidiCase> hostileMidiFiles() {
  using smf::cat;
  const Bytes end = smf::endOfTrack();
  const Bytes huge = smf::varLen(1u << 28);
  // 300,000 notes at delta 0 under running status: all in the first row.
  Bytes oneRow = {0x00, 0x90, 60, 100};
  for (int i = 0; i < 300000; ++i) oneRow.insert(oneRow.end(), {0x00, 60, 100});
  oneRow.insert(oneRow.end(), {0x00, 0xFF, 0x2F, 0x00});
  return {
      {"delta 0x0FFFFFFF", SmfBuilder().track({{0x0FFFFFFF, {0x90, 60, 100}},
                                               {0x0FFFFFFF, {60, 0}}, {0, end}}).bytes(),
       true, 0, kBoundKib},
      {"track length 4 GB", SmfBuilder().track({{0, {0x90, 60, 100}}, {96, {60, 0}}, {0, end}},
                                               0xFFFFFFFFu).bytes(),
       true, 0, kBoundKib},
      {"track length 4 GB, file ends", SmfBuilder().raw(trackChunk({0x00, 0x90, 60}, 0xFFFFFFFFu))
                                           .trackCount(1).bytes(),
       false, 4, kBoundKib},
      {"varlen of 100000 bytes", SmfBuilder().raw(trackChunk(cat({smf::varLenPadded(0, 100000),
                                                                  {0x90, 60, 100, 0x00}, end}),
                                                             0)).trackCount(1).bytes(),
       true, 0, kBoundKib},
      {"varlen to the end of file", SmfBuilder().raw(trackChunk(repeated(0x81, 1 << 20), 0))
                                        .trackCount(1).bytes(),
       false, 4, kBoundKib},
      {"text meta of 2^28 bytes", SmfBuilder().raw(trackChunk(cat({{0x00, 0xFF, 0x01}, huge,
                                                                   {'s', 'h', 'o', 'r', 't'}}), 0))
                                      .trackCount(1).bytes(),
       false, 4, kBoundKib},
      {"track name of 2^28 bytes", SmfBuilder().raw(trackChunk(cat({{0x00, 0xFF, 0x03}, huge,
                                                                    {'n', 'a', 'm', 'e'}}), 0))
                                       .trackCount(1).bytes(),
       false, 4, kBoundKib},
      {"sysex of 2^28 bytes", SmfBuilder().raw(trackChunk(cat({{0x00, 0xF0}, huge, {0x7E}}), 0))
                                  .trackCount(1).bytes(),
       false, 4, kBoundKib},
      {"65535 announced tracks, none there", SmfBuilder().trackCount(65535).bytes(), false, 4,
       kBoundKib},
      // The grid holds what the file places, so this one grows with the file (1 MB here).
      {"300000 notes in one row", SmfBuilder().raw(trackChunk(oneRow, 0)).trackCount(1).bytes(),
       true, 0, 128 * 1024},
  };
}

void record(const char* name, const PeakMemory& peak) {
  std::printf("[ peak    ] %-36s %7ld KiB\n", name, peak.growthKib);
  ::testing::Test::RecordProperty(name, std::to_string(peak.growthKib) + " KiB");
}
}  // namespace

TEST(MemoryBounds, HostileMidiFiles) {
  ScratchDir dir;
  // For comparison: the settings record alone, which every case below allocates too.
  record("settings record alone", measurePeak([] { return startupRecord() != nullptr; }));
  for (const MidiCase& c : hostileMidiFiles()) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("hostile.mid");
    writeFileBytes(path, c.file);
    PeakMemory peak = measurePeak([&] {
      auto s = startupRecord();
      MIDIfile midi(*s);
      bool loaded = midi.load(path.c_str());
      if (loaded != c.loads) return false;
      return loaded ? midi.patternCount() <= kMaxGridPatterns : midiError() == c.error;
    });
    record(c.name, peak);
    ASSERT_TRUE(peak.finished);
    EXPECT_TRUE(peak.answer) << "loads " << c.loads << ", error " << c.error;
    EXPECT_LT(peak.growthKib, c.boundKib);
  }
  // The far delta keeps the grid at its limit, so that the run refuses the file.
  auto s = startupRecord();
  MIDIfile midi(*s);
  writeFileBytes(dir.file("far.mid"), hostileMidiFiles()[0].file);
  ASSERT_TRUE(midi.load(dir.file("far.mid").c_str()));
  EXPECT_EQ(midi.patternCount(), kMaxGridPatterns);
}

#if defined(__SANITIZE_ADDRESS__)
#define TOLVAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVAN_ASAN 1
#endif
#endif
#ifdef TOLVAN_ASAN
// AddressSanitizer gives every heap block a header, a redzone and shadow memory: the same grid
// takes about 1.4 times the memory it takes in a plain build.
constexpr long kAllocatorOverhead = 3;  // in halves
#else
constexpr long kAllocatorOverhead = 2;
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

// A grid past its budget: one row of kMaxGridEntries + 1 notes (a 25 MB file). The load ends
// with code 9 once the budget is spent, and the process never holds much more than the budget.
TEST(MemoryBounds, AGridPastItsBudgetEndsTheLoadWithCode9) {
  ScratchDir dir;
  std::string path = dir.file("budget.mid");
  {
    Bytes body = {0x00, 0x90, 60, 100};
    body.reserve(3u * kMaxGridEntries + 16);
    for (uint32_t i = 0; i < kMaxGridEntries; ++i) body.insert(body.end(), {0x00, 60, 100});
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    writeFileBytes(path, SmfBuilder().raw(trackChunk(body, 0)).trackCount(1).bytes());
  }
  PeakMemory peak = measurePeak([&] {
    auto s = startupRecord();
    MIDIfile midi(*s);
    return !midi.load(path.c_str()) && midiError() == kMidiNoMemory &&
           midi.stats->notes == kMaxGridEntries + 1;
  });
  record("grid past its budget", peak);
  ASSERT_TRUE(peak.finished);
  EXPECT_TRUE(peak.answer);
  // Memcheck keeps its own records of every block: the figure is its, not the grid's.
  if (RUNNING_ON_VALGRIND) return;
  long budgetKib = static_cast<long>(kGridBudgetBytes / 1024) * kAllocatorOverhead / 2;
  EXPECT_LT(peak.growthKib, budgetKib + 64 * 1024);

  // A raised budget reads it.
  auto s = startupRecord();
  Extensions raised;
  raised.set(Ext::EventBudget, 9);
  MIDIfile midi(*s, raised);
  EXPECT_TRUE(midi.load(path.c_str())) << midiError();
}

TEST(MemoryBounds, XiClaimingSixteenSamplesOfFourGigabytes) {
  ScratchDir dir;
  XiDesc claim = xiInstrument("claims 64 GB", 16);
  for (int i = 1; i < kMaxXiSamples; ++i) claim.samples.push_back(xiSample("s", 16));
  for (XiSampleDesc& sample : claim.samples) sample.length = 0xFFFFFFFFu;
  writeXi(dir.file("claim.xi"), claim);
  SmfBuilder song = SmfBuilder().track({{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x99, 36, 100}},
                                        {96, {0x80, 60, 0}}, {0, smf::endOfTrack()}});
  song.write(dir.file("song.mid"));
  const std::string out = dir.file("song.xm");

  PeakMemory peak = measurePeak([&] {
    auto s = startupRecord();
    setField(s->inst[0], dir.file("claim.xi"));
    setField(s->drumInst, dir.file("claim.xi"));
    s->channels = 4;
    MIDIfile midi(*s);
    if (!midi.load(dir.file("song.mid").c_str())) return false;
    ConvXM conv(midi, *s);
    // The probe accepts the header; the writer finds the data missing and refuses the file.
    return conv.convert() && !conv.writeXM(out.c_str()) && convError() == 3;
  });
  record("XI of 16 samples of 4 GB", peak);
  ASSERT_TRUE(peak.finished);
  EXPECT_TRUE(peak.answer);
  EXPECT_LT(peak.growthKib, kBoundKib);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"claim.xi", "song.mid"}));
}
