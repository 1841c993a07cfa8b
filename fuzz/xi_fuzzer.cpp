// XI files on arbitrary bytes: the drum probe and the reader's open agree with the one header
// check, and a conversion whose program and drum instruments both come from the bytes either
// writes a module that libopenmpt loads or fails with code 3, leaving the old file untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "fuzz_support.h"
#include "midi/midi_file.h"
#include "xm/xi_file.h"

namespace {
const std::vector<uint8_t> kOldModule = {'o', 'l', 'd'};

// The header as the readers see it: the first 298 bytes, missing ones zero.
XiHeader headerOf(const uint8_t* data, std::size_t size) {
  XiHeader h{};
  std::memcpy(h.bytes, data, size < XiHeader::kSize ? size : XiHeader::kSize);
  return h;
}

// Whether the file holds every sample header and every byte of sample data that it declares.
bool holdsDeclaredData(const uint8_t* data, std::size_t size, const XiHeader& h) {
  int samples = h.sampleCount();
  if (samples == 0) return true;
  uint64_t need = XiHeader::kSize + uint64_t{XmSampleHeader::kSize} * samples;
  if (size < need) return false;
  for (int s = 0; s < samples; ++s) {
    need += get32le(data + XiHeader::kSize + XmSampleHeader::kSize * s);
  }
  return size >= need;
}

// A grid of two patterns: program 0 on channel 1 with a scale of overlapping notes, and drum
// notes on channel 10 over the whole key range, so every sample of the key map can be played.
MIDIfile& fixedGrid(ConvSettings& settings) {
  static MIDIfile* midi = [&settings] {
    auto* m = new MIDIfile(settings);
    PatternBlock* block = m->blockAt(0);
    m->addEvent(block, 0, 1, 12, 0, 0);
    for (int i = 0; i < 48; ++i) {
      int row = i % kRowsPerPattern;
      if (i == kRowsPerPattern / 2) block = m->blockAt(1);
      m->addEvent(block, row, 1, 9, 36 + i, 100);
      if (i >= 2) m->addEvent(block, row, 1, 8, 34 + i, 0);
      m->addEvent(block, row, 10, 9, (i * 2) % 96, 90);
    }
    return m;
  }();
  return *midi;
}

ConvSettings& baseSettings(const char* xiPath) {
  static ConvSettings* settings = [xiPath] {
    ConvSettings* s = newStartupSettings();
    setField(s->inst[0], xiPath);
    setField(s->drumInst, xiPath);
    s->drumChan = 10;
    s->channels = 8;
    return s;
  }();
  return *settings;
}

// The probe's answer must follow from the bytes alone.
void checkProbe(const MemFile& xi, const uint8_t* data, std::size_t size, const XiHeader& h) {
  bool isXi = size >= 21 && std::memcmp(data, kXiIdText, 21) == 0 && h.sampleCount() <= 16;
  XiHeader probed;
  int16_t code = readXiHeader(xi.path(), probed);
  FUZZ_CHECK(code == (isXi ? 0 : 3));
  if (isXi) FUZZ_CHECK(std::memcmp(probed.bytes, h.bytes, XiHeader::kSize) == 0);
  ByteReader reader;
  XiHeader opened;
  FUZZ_CHECK(openXi(xi.path(), reader, opened) == code);
}

// Reads the written module back: every instrument holds the XI file's name, sample count and
// body, its sample headers (a dropped drum sample with length 0 and no name) and its data, and
// nothing follows the last one.
class ModuleWalk {
public:
  ModuleWalk(const std::vector<uint8_t>& module, const uint8_t* xi, const XiHeader& h)
      : m_(module), xi_(xi), h_(h) {}

  void skipPatterns(int patterns) {
    at_ = XmModuleHeader::kSize;
    for (int p = 0; p < patterns; ++p) {
      need(9);
      at_ += 9 + get16le(m_.data() + at_ + 7);
    }
  }

  void checkInstrument(bool dropUnused, const uint8_t* used) {
    need(263);
    const uint8_t* ih = m_.data() + at_;
    FUZZ_CHECK(get32le(ih) == 263);
    FUZZ_CHECK(std::memcmp(ih + 4, h_.bytes + XiHeader::kName, 22) == 0);
    FUZZ_CHECK(get16le(ih + 27) == h_.sampleCount());
    FUZZ_CHECK(std::memcmp(ih + 33, h_.bytes + XiHeader::kBody, XiHeader::kBodySize) == 0);
    at_ += 263;
    int samples = h_.sampleCount();
    bool dropped[kMaxXiSamples] = {};
    for (int s = 0; s < samples; ++s) {
      need(XmSampleHeader::kSize);
      const uint8_t* want = xi_ + XiHeader::kSize + XmSampleHeader::kSize * s;
      const uint8_t* got = m_.data() + at_;
      dropped[s] = dropUnused && used[s] == 0;
      if (dropped[s]) {
        FUZZ_CHECK(get32le(got) == 0);
        FUZZ_CHECK(std::memcmp(got + 4, want + 4, XmSampleHeader::kName - 4) == 0);
        for (int i = 0; i < 22; ++i) FUZZ_CHECK(got[XmSampleHeader::kName + i] == 0);
      } else {
        FUZZ_CHECK(std::memcmp(got, want, XmSampleHeader::kSize) == 0);
      }
      at_ += XmSampleHeader::kSize;
    }
    std::size_t from = XiHeader::kSize + XmSampleHeader::kSize * samples;
    for (int s = 0; s < samples; ++s) {
      uint32_t length = get32le(xi_ + XiHeader::kSize + XmSampleHeader::kSize * s);
      if (!dropped[s]) {
        need(length);
        FUZZ_CHECK(std::memcmp(m_.data() + at_, xi_ + from, length) == 0);
        at_ += length;
      }
      from += length;
    }
  }

  bool atEnd() const { return at_ == m_.size(); }

private:
  void need(std::size_t n) const { FUZZ_CHECK(at_ + n <= m_.size()); }

  const std::vector<uint8_t>& m_;
  const uint8_t* xi_;
  const XiHeader& h_;
  std::size_t at_ = 0;
};

// Writes over an older file; success must give a loadable module holding exact copies of the
// instrument, failure code 3 and no trace.
void checkWrite(ConvXM& conv, const uint8_t* data, const XiHeader& h, bool complete) {
  std::string out = scratchFile("out.xm");
  FUZZ_CHECK(writeFileBytes(out, kOldModule));
  bool written = conv.writeXM(out.c_str());
  FUZZ_CHECK(written == complete);
  FUZZ_CHECK(sortedEntries(scratchDir()) == std::vector<std::string>{"out.xm"});
  if (!written) {
    FUZZ_CHECK(convError() == 3);
    FUZZ_CHECK(readFileBytes(out) == kOldModule);
    return;
  }
  std::vector<uint8_t> module = readFileBytes(out);
  OpenmptCounts counts;
  FUZZ_CHECK(openmptLoads(module, &counts));
  FUZZ_CHECK(counts.instruments == conv.header.get(XmModuleHeader::kInstruments));
  ModuleWalk walk(module, data, h);
  walk.skipPatterns(conv.header.get(XmModuleHeader::kPatterns));
  const uint8_t* table = conv.stats.instrumentTable;
  for (int j = 1; j < 128 && table[j] != 0; ++j) {
    bool drum = table[j] == kDrumInstrument;
    walk.checkInstrument(drum && (conv.settings.optimization & 2), conv.stats.drumSampleUsed);
  }
  FUZZ_CHECK(walk.atEnd());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static MemFile xi;
  ConvSettings& base = baseSettings(xi.path());
  static ConvSettings* settings = new ConvSettings;
  xi.set(data, size);
  XiHeader h = headerOf(data, size);
  checkProbe(xi, data, size, h);

  // Nothing reads the header's reserved bytes: their first picks the optimisation bits.
  std::memcpy(settings, &base, sizeof base);
  settings->optimization = static_cast<int16_t>(3 ^ (h.bytes[XiHeader::kReserved] & 3));
  MIDIfile& midi = fixedGrid(*settings);
  ConvXM conv(midi, *settings);
  bool probeOk = readXiHeader(xi.path(), h) == 0;
  bool converted = conv.convert();
  FUZZ_CHECK(converted == probeOk);
  if (!converted) {
    FUZZ_CHECK(convError() == 3 && std::strcmp(convErrorFile(), xi.path()) == 0);
    return 0;
  }
  checkWrite(conv, data, h, holdsDeclaredData(data, size, h));
  return 0;
}
