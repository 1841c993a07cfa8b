// The song scan of --info against the MIDI reader on arbitrary bytes: where the reader reads a
// file the scan counts the same notes, tempo changes, tracks and length; where the reader
// refuses it the scan refuses it with the same code (the reader's grid budget aside).
#include <cstddef>
#include <cstdint>

#include "core/conv_settings.h"
#include "fuzz_support.h"
#include "midi/midi_file.h"
#include "midi/song_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static MemFile file;
  static ConvSettings* settings = newStartupSettings();
  file.set(data, size);
  // The header's chunk length is read by neither: its last byte turns the Format0 extension on
  // or off, so the split image is compared too.
  Extensions x;
  x.set(Ext::Format0, size > 7 && (data[7] & 8) ? 1 : 0);

  MIDIfile midi(*settings, x);
  bool read = midi.load(file.path());
  int16_t readerCode = midiError();
  int16_t readerMeta = midiErrorMeta();
  uint32_t notes = midi.stats->notes;
  setMidiError(0);
  std::optional<SongScan> scan = scanSong(file.path(), 10, x);
  if (!read) {
    if (readerCode != kMidiNoMemory) {
      FUZZ_CHECK(!scan);
      FUZZ_CHECK(midiError() == readerCode);
      if (readerCode == kMidiUnknownMeta || readerCode == kMidiUnknownEvent) {
        FUZZ_CHECK(midiErrorMeta() == readerMeta);
      }
    }
    return 0;
  }
  FUZZ_CHECK(scan.has_value());
  uint32_t scanned = 0;
  for (const ChannelUse& u : scan->channels) scanned += u.notes;
  FUZZ_CHECK(scanned == notes);
  FUZZ_CHECK(scan->tempos.size() == midi.stats->tempo);
  FUZZ_CHECK(scan->tracks == midi.stats->tracks);
  FUZZ_CHECK(scan->format == midi.stats->format);
  FUZZ_CHECK(scan->lengthTicks == midi.longestTrack);
  return 0;
}
