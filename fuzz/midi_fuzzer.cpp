// The MIDI reader on arbitrary bytes: load never crashes, fails only with a code of its table,
// and leaves a grid that keeps its limits and whose entries are in range.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/conv_settings.h"
#include "fuzz_support.h"
#include "midi/midi_file.h"

namespace {
// Walks the grid: as many blocks as patternCount, never more than the limit, every entry valid.
void checkGrid(const MIDIfile& midi) {
  FUZZ_CHECK(midi.patternCount() >= 1 && midi.patternCount() <= kMaxGridPatterns);
  uint32_t blocks = 0;
  for (const PatternBlock& b : midi.grid) {
    FUZZ_CHECK(++blocks <= kMaxGridPatterns);
    for (const GridRow& row : b.rows) {
      for (const GridEvent& e : row) {
        FUZZ_CHECK(e.type >= 8 && e.type <= 15);
        FUZZ_CHECK(e.type == 15 ? e.channel == 0 : e.channel >= 1 && e.channel <= 16);
        if (e.type != 15) FUZZ_CHECK(midi.channelMask & (1u << (e.channel - 1)));
      }
    }
  }
  FUZZ_CHECK(blocks == midi.patternCount());
  FUZZ_CHECK(midi.stats->format == 1);
  FUZZ_CHECK(midi.stats->channels <= 16);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static MemFile file;
  static ConvSettings* settings = newStartupSettings();
  file.set(data, size);
  // The header's chunk length is not read by the loader: its last byte picks the quantisation
  // and the rounding, so one input keeps its meaning and the fuzzer still reaches all four.
  uint8_t pick = size > 7 ? data[7] : 0;
  settings->quantize = static_cast<int16_t>(pick & 3);
  settings->roundDown = static_cast<int16_t>((pick >> 2) & 1);

  MIDIfile midi(*settings);
  if (midi.load(file.path())) {
    checkGrid(midi);
  } else {
    // The file always opens; every other failure has its code and message.
    FUZZ_CHECK(midiError() >= 2 && midiError() <= 8 && midiError() != 5);
    FUZZ_CHECK(midiErrorText() != nullptr && std::strcmp(midiErrorText(), "?") != 0);
    FUZZ_CHECK(midi.patternCount() <= kMaxGridPatterns);
  }
  return 0;
}
