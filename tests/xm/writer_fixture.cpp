/*
 * Builds a small converter state by hand for the writer's tests and cuts a written module back
 * into raw records. makeConverter must run before any instrument is added, because the table
 * entries go into the converter it creates; each added instrument then takes the next table slot.
 * Going the other way, splitModule passes one position and one ok flag through every read, so the
 * first short read stops all that follow.
 */
#include "writer_fixture.h"

#include <cstring>

#include "platform/byte_io.h"

namespace {
// Returns the next n bytes and moves pos past them. When fewer remain it clears ok and leaves pos
// alone, and since ok is tested first, every later call fails too.
std::vector<uint8_t> take(const std::vector<uint8_t>& b, std::size_t& pos, std::size_t n,
                          bool& ok) {
  if (!ok || b.size() - pos < n) {
    ok = false;
    return {};
  }
  std::vector<uint8_t> part(b.begin() + static_cast<long>(pos),
                            b.begin() + static_cast<long>(pos + n));
  pos += n;
  return part;
}

WrittenInstrument takeInstrument(const std::vector<uint8_t>& b, std::size_t& pos, bool& ok) {
  WrittenInstrument ins;
  ins.header = take(b, pos, 263, ok);
  if (!ok) return ins;
  // The sample count sits at offset 27. All sample headers come before any data, so their lengths
  // are summed first and the data is read as one block.
  uint16_t count = get16le(ins.header.data() + 27);
  uint32_t total = 0;
  for (uint16_t s = 0; s < count && ok; ++s) {
    ins.sampleHeaders.push_back(take(b, pos, 40, ok));
    if (ok) total += get32le(ins.sampleHeaders.back().data());
  }
  ins.data = take(b, pos, total, ok);
  return ins;
}
}  // namespace

WrittenModule splitModule(const std::vector<uint8_t>& b) {
  WrittenModule m;
  bool ok = true;
  std::size_t pos = 0;
  m.header = take(b, pos, 336, ok);
  if (!ok) return m;
  for (int p = 0; p < get16le(m.header.data() + 70) && ok; ++p) {
    std::vector<uint8_t> ph = take(b, pos, 9, ok);
    if (!ok) break;
    // Offset 7 of the 9-byte pattern header holds the packed size, without the header itself.
    std::vector<uint8_t> data = take(b, pos, get16le(ph.data() + 7), ok);
    ph.insert(ph.end(), data.begin(), data.end());
    m.patterns.push_back(ph);
  }
  for (int i = 0; i < get16le(m.header.data() + 72) && ok; ++i) {
    m.instruments.push_back(takeInstrument(b, pos, ok));
  }
  m.ok = ok && pos == b.size();
  return m;
}

WriterTest::WriterTest() : settings(std::make_unique<ConvSettings>()) {
  setStartupSettings(*settings);
  // Overrides the startup value, so a test gets optimisation only by asking for it.
  settings->optimization = 0;
}

// samplesWritten is not cleared here; a test that calls this again and compares counts has to
// reset it.
void WriterTest::makeConverter(int patternCount, int channels) {
  settings->channels = static_cast<int16_t>(channels);
  midi = std::make_unique<MIDIfile>(*settings);
  if (patternCount > 0) midi->blockAt(static_cast<uint32_t>(patternCount - 1));
  std::memcpy(midi->songName, "Writer test", 11);
  conv = std::make_unique<ConvXM>(*midi, *settings);
  conv->header.set(XmModuleHeader::kChannels, static_cast<uint16_t>(channels));
  conv->header.set(XmModuleHeader::kTempo, 6);
  conv->header.set(XmModuleHeader::kBpm, 125);
  for (int n = 0; n < patternCount; ++n) {
    Pattern* p = conv->patterns.append(channels);
    p->cells[0] = PatternCell{static_cast<uint8_t>(49 + n % 12), 1, 0x50, 0, 0};
    // Cells lie row by row, so 32 * channels is the first cell of row 32.
    p->cells[32 * channels] = PatternCell{97, 0, 0, 0, 0};
    conv->header.bytes[XmModuleHeader::kOrder + n] = static_cast<uint8_t>(n);
  }
  conv->stats.length = conv->stats.patterns = static_cast<int16_t>(patternCount);
}

void WriterTest::addTableEntry(uint8_t entry) {
  // Slots count from 1, hence the increment before use.
  int j = ++conv->stats.instruments;
  conv->stats.instrumentTable[j] = entry;
  conv->header.set(XmModuleHeader::kInstruments, static_cast<uint16_t>(j));
}

std::string WriterTest::addInstrument(int program, const XiDesc& xi) {
  std::string path = xiDir.file("program" + std::to_string(program) + ".xi");
  writeXi(path, xi);
  setField(settings->inst[program], path);
  addTableEntry(static_cast<uint8_t>(program + 1));
  samplesWritten += static_cast<int>(xi.samples.size());
  return path;
}

std::string WriterTest::addDrumKit(const XiDesc& xi) {
  std::string path = xiDir.file("drums.xi");
  writeXi(path, xi);
  setField(settings->drumInst, path);
  addTableEntry(kDrumInstrument);
  samplesWritten += static_cast<int>(xi.samples.size());
  return path;
}

std::string WriterTest::addMissingInstrument(int program) {
  std::string path = xiDir.file("missing" + std::to_string(program) + ".xi");
  setField(settings->inst[program], path);
  addTableEntry(static_cast<uint8_t>(program + 1));
  return path;
}

// All but the sample total come from the converter's header, so a test that edits the header
// shifts the expectation with it.
ModuleCounts WriterTest::expectedCounts() const {
  return {conv->header.get(XmModuleHeader::kChannels), conv->header.get(XmModuleHeader::kPatterns),
          conv->header.get(XmModuleHeader::kSongLength),
          conv->header.get(XmModuleHeader::kInstruments), samplesWritten};
}
