// Writes Standard MIDI Files for tests from a readable table of tracks and events.
//
// Each event is its delta time in ticks and the bytes that follow the delta in the file (status
// and data bytes, exactly as written, so running status is just an event without a status byte):
//
//   std::vector<uint8_t> file = SmfBuilder().format(1).division(96)
//       .track({{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {48, {60, 0}}, {0, smf::endOfTrack()}})
//       .bytes();
//
// The header is "MThd", length 6, format 1, division 96, and announces as many tracks as were
// added; every field can be set to any value (also nonsense) to make broken files. Track chunks
// get their true length unless a length is given. bytes() gives the whole file, so a test can cut
// it anywhere; write() stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct SmfEvent {
  uint32_t delta;  // ticks since the previous event of the track, written as a varlen
  Bytes bytes;     // what follows the delta
};
using SmfTrack = std::vector<SmfEvent>;

class SmfBuilder {
public:
  SmfBuilder& format(uint16_t value);       // default 1
  SmfBuilder& division(uint16_t value);     // ticks per quarter note, default 96
  SmfBuilder& trackCount(uint16_t value);   // default: the number of chunks added with track()
  SmfBuilder& headerTag(const std::string& tag);  // first 4 characters, default "MThd"
  SmfBuilder& headerLength(uint32_t value);  // the length field only, default 6
  // Bytes written after the 14 header bytes before the first chunk (an overlong header).
  SmfBuilder& headerExtra(const Bytes& extra);

  // A track chunk ("MTrk") of these events; its length field is the true length unless given.
  SmfBuilder& track(const SmfTrack& events, std::optional<uint32_t> length = std::nullopt);
  // Any chunk: its 4-character tag, the length of data, then data (a vendor chunk, say).
  SmfBuilder& chunk(const std::string& tag, const Bytes& data);
  // Bytes appended as they are, after everything added before.
  SmfBuilder& raw(const Bytes& bytes);

  Bytes bytes() const;
  void write(const std::string& path) const;

private:
  uint16_t format_ = 1;
  uint16_t division_ = 96;
  std::optional<uint16_t> trackCount_;
  std::string headerTag_ = "MThd";
  uint32_t headerLength_ = 6;
  Bytes headerExtra_;
  uint16_t tracksAdded_ = 0;
  Bytes body_;  // chunks in the order added
};

namespace smf {
// A variable-length quantity of the value (1 to 5 bytes).
Bytes varLen(uint32_t value);
// A variable-length quantity padded with continuation bytes to exactly `size` bytes (a value
// that a file may write in more bytes than needed); size 0 means the shortest form.
Bytes varLenPadded(uint32_t value, std::size_t size);
// 0xFF type, the varlen length of data, data.
Bytes meta(uint8_t type, const Bytes& data);
// A text-like meta event (0x01 text, 0x03 track name, 0x06 marker, ...).
Bytes text(uint8_t type, const std::string& text);
Bytes trackName(const std::string& name);
Bytes tempo(uint32_t microsPerQuarter);  // 0xFF 0x51 0x03 and three bytes
Bytes timeSignature(uint8_t num, uint8_t denomPower, uint8_t clocks = 24,
                    uint8_t thirtySeconds = 8);
Bytes keySignature(int8_t sharps, uint8_t minor);
Bytes port(uint8_t port);      // 0xFF 0x21 0x01 port
Bytes smpteOffset(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t sub);
Bytes endOfTrack();            // 0xFF 0x2F 0x00
// A system-exclusive event: 0xF0, the varlen length of data, data (which should end in 0xF7).
Bytes sysex(const Bytes& data);
// The concatenation of pieces, to write several messages as one event's bytes.
Bytes cat(std::initializer_list<Bytes> pieces);

// A format-1 file as sequencers write it: a conductor track (name "Demo Song", copyright, time
// and key signature, tempo 500000, SMPTE offset, marker) and two instrument tracks (port, GM
// reset sysex, program, controllers 7/10/11/1, pitch wheel, running-status notes, text, lyric).
// Division 96. Counters: notes 8, pan 2, volume 2, expression 1, pitch 3, tempo 2, modulation 1,
// channels 2 (1 and 2), longest track 1536 ticks (4 bars, so `bars` 5).
SmfBuilder sequencerStyleSong();

// One track, one beat long at division 96: program `program` and pan 20 on channel 1, a chord of
// `chord` notes from middle C up in minor thirds, and a kick on channel 10.
Bytes chordSong(int chord, int program = 0);
}  // namespace smf
