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
    auto* s = new ConvSettings;
    setStartupSettings(*s);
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

// Writes over an older file; success must give a loadable module, failure code 3 and no trace.
void checkWrite(ConvXM& conv, bool complete) {
  std::string out = scratchFile("out.xm");
  FUZZ_CHECK(writeWholeFile(out, kOldModule));
  bool written = conv.writeXM(out.c_str());
  FUZZ_CHECK(written == complete);
  FUZZ_CHECK(scratchEntries() == std::vector<std::string>{"out.xm"});
  if (!written) {
    FUZZ_CHECK(convError == 3);
    FUZZ_CHECK(readWholeFile(out) == kOldModule);
    return;
  }
  OpenmptCounts counts;
  FUZZ_CHECK(openmptLoads(readWholeFile(out), &counts));
  FUZZ_CHECK(counts.instruments == conv.header.get(XmModuleHeader::kInstruments));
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
    FUZZ_CHECK(convError == 3 && std::strcmp(convErrorFile, xi.path()) == 0);
    return 0;
  }
  checkWrite(conv, holdsDeclaredData(data, size, h));
  return 0;
}
