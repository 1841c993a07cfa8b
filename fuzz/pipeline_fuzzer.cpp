// The whole conversion on arbitrary MIDI bytes: load, Auto channels (or a fixed count), convert,
// write; the written module must be well formed and load in libopenmpt and libxmp with the
// counts that the converter put in its header.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "core/extensions.h"
#include "fuzz_support.h"
#include "midi/midi_file.h"
#include "xi_builder.h"

namespace {
constexpr int kXiFiles = 4;

// Four small instruments (one to four samples) and a drum kit of six, spread over the programs.
const ConvSettings& baseSettings() {
  static ConvSettings* settings = [] {
    ConvSettings* s = newStartupSettings();
    for (int f = 0; f < kXiFiles; ++f) {
      std::string name = "inst" + std::to_string(f) + ".xi";
      std::string path = scratchFile(name);
      XiDesc xi = xiInstrument(name, 64 + 32 * f);
      for (int n = 1; n <= f; ++n) xi.samples.push_back(xiSample(name, 16 * n));
      for (int k = 0; k < 96; ++k) xi.sampleMap[k] = static_cast<uint8_t>(k % (f + 1));
      writeXi(path, xi);
      for (int p = f; p < kPrograms; p += kXiFiles) setField(s->inst[p], path);
    }
    // Programs 120 and up stay without an instrument, so some notes are lost for that reason.
    for (int p = 120; p < kPrograms; ++p) setField(s->inst[p], "");
    std::string drums = scratchFile("drums.xi");
    std::array<uint8_t, 96> keys{};
    std::vector<XiSampleDesc> kit;
    for (int k = 0; k < 96; ++k) keys[k] = static_cast<uint8_t>(k % 7);  // 0: no drum
    for (int n = 0; n < 6; ++n) kit.push_back(xiSample("drum", 48, static_cast<uint8_t>(n)));
    writeXi(drums, xiDrumKit("drums", kit, keys));
    setField(s->drumInst, drums);
    return s;
  }();
  return *settings;
}

// Two further parts of the drum kit: one holds every third key, the other every fifth, with a
// sample it never plays, so both the parts and the first part's stand-ins are reached.
const std::vector<std::string>& drumPartFiles() {
  static const std::vector<std::string> parts = [] {
    std::vector<std::string> files;
    for (int part = 2; part <= 3; ++part) {
      std::array<uint8_t, 96> keys{};
      std::vector<XiSampleDesc> kit;
      for (int k = 0; k < 96; k += part + 1) keys[k] = static_cast<uint8_t>(1 + k % 3);
      for (int s = 0; s < 5; ++s) kit.push_back(xiSample("part", 24, static_cast<uint8_t>(s)));
      files.push_back(scratchFile("drums" + std::to_string(part) + ".xi"));
      writeXi(files.back(), xiDrumKit("part", kit, keys));
    }
    return files;
  }();
  return parts;
}

// The loader reads nothing of the header chunk's length field (bytes 4 to 7): those bytes
// pick the settings, so the MIDI meaning of an input stays put while the settings vary.
void pickSettings(ConvSettings& s, const uint8_t* data, std::size_t size) {
  uint8_t b[4] = {};
  for (std::size_t i = 0; i < 4 && 4 + i < size; ++i) b[i] = data[4 + i];
  s.quantize = static_cast<int16_t>(b[3] & 3);
  s.roundDown = static_cast<int16_t>((b[3] >> 2) & 1);
  s.optimization = static_cast<int16_t>(3 ^ ((b[3] >> 3) & 3));
  int16_t flag = (b[3] & 0x20) ? 0 : 1;
  s.tempo = s.pan = s.volume = s.expression = s.pitch = s.modulation = flag;
  s.drumChan = static_cast<int16_t>(b[2] == 0 ? 10 : b[2] % 17);
  for (int m = 0; m < kMidiChannels; ++m) {
    uint32_t mask = 0x01010101u * b[1];
    s.cflags[m] = b[1] == 0 ? 0xFFFFFFFFu : (mask << m) | (mask >> ((32 - m) % 32));
  }
  // 0 (the seeds): Auto, the converter works the count out; else a fixed even count, so that
  // notes are also lost for want of channels.
  s.channels = static_cast<int16_t>(b[0] == 0 ? 0 : 2 * (b[0] % 16 + 1));
}

// Bit 7 of the last length byte turns every extension on (the output rate at 44100), bit 6 a
// choice of them by the bits of the other three bytes; the seeds leave both clear.
Extensions pickExtensions(const uint8_t* data, std::size_t size) {
  uint8_t b[4] = {};
  for (std::size_t i = 0; i < 4 && 4 + i < size; ++i) b[i] = data[4 + i];
  Extensions x;
  uint32_t choice = b[0] | b[1] << 8 | b[2] << 16;
  choice = choice * 2654435761u >> 8;  // spread the bits, which the settings use too
  if (b[3] & 0x80) choice = 0xFFFFFFu;
  if (!(b[3] & 0xC0)) return x;
  for (int i = 0; i < kExtensionCount; ++i) {
    if (!(choice >> i & 1)) continue;
    Ext e = static_cast<Ext>(i);
    const ExtensionInfo& info = extensionInfo(e);
    int32_t value = info.musical != 0 ? info.musical : 1;
    if (e == Ext::TailChannels) value = 1 + static_cast<int32_t>(choice >> 12 & 3);
    if (e == Ext::OutputRate) value = (choice >> 14 & 1) && !(b[3] & 0x80) ? 48000 : 44100;
    x.set(e, value);
  }
  return x;
}

// Unpacks every pattern of the module: each holds 64 rows (fewer only where a loop point split
// it) of `channels` cells, notes are 1 to 96 or key-off, and instruments name one of the
// module's instruments. Answers where the instruments begin.
std::size_t checkPatterns(const std::vector<uint8_t>& m, const XmModuleHeader& h, bool loops) {
  int channels = h.get(XmModuleHeader::kChannels);
  int instruments = h.get(XmModuleHeader::kInstruments);
  std::size_t at = XmModuleHeader::kSize;
  for (int p = 0; p < h.get(XmModuleHeader::kPatterns); ++p) {
    FUZZ_CHECK(at + 9 <= m.size());
    int rows = get16le(m.data() + at + 5);
    FUZZ_CHECK(get32le(m.data() + at) == 9 && m[at + 4] == 0);
    FUZZ_CHECK(rows == 64 || (loops && rows >= 1 && rows < 64));
    std::size_t end = at + 9 + get16le(m.data() + at + 7);
    FUZZ_CHECK(end <= m.size());
    std::size_t i = at + 9;
    for (int cell = 0; cell < rows * channels; ++cell) {
      FUZZ_CHECK(i < end);
      uint8_t mask = (m[i] & 0x80) ? m[i++] : 0x1F;
      uint8_t fields[5] = {};
      for (int f = 0; f < 5; ++f) {
        if (!(mask & (1 << f))) continue;
        FUZZ_CHECK(i < end);
        fields[f] = m[i++];
      }
      FUZZ_CHECK(fields[0] <= 97);
      FUZZ_CHECK(fields[1] <= instruments);
    }
    FUZZ_CHECK(i == end);
    at = end;
  }
  return at;
}

// The order table names stored patterns only, and both players load the module with the
// counts of its header.
void checkHeader(const std::vector<uint8_t>& module, const XmModuleHeader& h) {
  int patterns = h.get(XmModuleHeader::kPatterns);
  int length = h.get(XmModuleHeader::kSongLength);
  FUZZ_CHECK(length >= 1 && length <= 256 && patterns >= 1 && patterns <= length);
  FUZZ_CHECK(h.get(XmModuleHeader::kRestart) < length);
  for (int i = 0; i < length; ++i) FUZZ_CHECK(h.bytes[XmModuleHeader::kOrder + i] < patterns);
  OpenmptCounts openmpt, xmp;
  FUZZ_CHECK(openmptLoads(module, &openmpt));
  FUZZ_CHECK(xmpLoads(module, &xmp));
  FUZZ_CHECK(openmpt.channels == h.get(XmModuleHeader::kChannels));
  FUZZ_CHECK(openmpt.instruments == h.get(XmModuleHeader::kInstruments));
  FUZZ_CHECK(xmp.channels == openmpt.channels && xmp.instruments == openmpt.instruments);
  FUZZ_CHECK(xmp.patterns == patterns + 1);  // its XM loader adds an empty pattern of its own
}

// Writes the module and checks it against what the converter reported.
void checkModule(ConvXM& conv) {
  std::string out = scratchFile("song.xm");
  FUZZ_CHECK(conv.writeXM(out.c_str()));
  std::vector<uint8_t> module = readFileBytes(out);
  FUZZ_CHECK(module.size() >= XmModuleHeader::kSize);
  FUZZ_CHECK(std::memcmp(module.data(), conv.header.bytes, XmModuleHeader::kSize) == 0);
  FUZZ_CHECK(checkPatterns(module, conv.header, conv.game.loopPoints) < module.size() ||
             conv.header.get(XmModuleHeader::kInstruments) == 0);
  checkHeader(module, conv.header);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static MemFile file;
  static ConvSettings* settings = new ConvSettings;
  std::memcpy(settings, &baseSettings(), sizeof(ConvSettings));
  pickSettings(*settings, data, size);
  file.set(data, size);

  Extensions extensions = pickExtensions(data, size);
  MIDIfile midi(*settings, extensions);
  if (!midi.load(file.path()) || midi.patternCount() > 255) return 0;
  ConvXM conv(midi, *settings);
  if (conv.game.drumParts) conv.game.drumPartFiles = drumPartFiles();
  // Every XI file exists and the grid is within the limit: nothing may fail from here on.
  int16_t channels = settings->channels;
  if (channels == 0) {
    channels = conv.requiredChannels();
    FUZZ_CHECK(channels >= 2 && channels <= 32 && channels % 2 == 0);
    settings->channels = channels;
  }
  FUZZ_CHECK(conv.convert());
  FUZZ_CHECK(conv.header.get(XmModuleHeader::kChannels) == channels);
  if (extensions.on(Ext::EnvelopeTiming)) conv.setEnvelopeTickRate(32);
  checkModule(conv);
  return 0;
}
