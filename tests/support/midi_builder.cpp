/*
 * Builds MIDI files byte by byte for tests, malformed ones included. The builder collects finished
 * chunks in one body and puts the header in front only when bytes is called, so header settings
 * and tracks may be given in either order. The functions in smf make the bytes of single events,
 * without their delta times, which track adds. Two ready-made songs at the end combine both.
 */
#include "midi_builder.h"

#include <fstream>

namespace {
void put16be(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void put32be(Bytes& out, uint32_t v) {
  put16be(out, static_cast<uint16_t>(v >> 16));
  put16be(out, static_cast<uint16_t>(v));
}
// A tag takes up four bytes whatever its length: a shorter one is filled with zeros and a longer
// one is cut.
void putTag(Bytes& out, const std::string& tag) {
  for (std::size_t i = 0; i < 4; ++i) {
    out.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0);
  }
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
}  // namespace

SmfBuilder& SmfBuilder::format(uint16_t value) {
  format_ = value;
  return *this;
}
SmfBuilder& SmfBuilder::division(uint16_t value) {
  division_ = value;
  return *this;
}
SmfBuilder& SmfBuilder::trackCount(uint16_t value) {
  trackCount_ = value;
  return *this;
}
SmfBuilder& SmfBuilder::headerTag(const std::string& tag) {
  headerTag_ = tag;
  return *this;
}
SmfBuilder& SmfBuilder::headerLength(uint32_t value) {
  headerLength_ = value;
  return *this;
}
SmfBuilder& SmfBuilder::headerExtra(const Bytes& extra) {
  headerExtra_ = extra;
  return *this;
}

// Events are stored as given, so running status is up to the caller, and no end-of-track event is
// added. A given length replaces the true size in the chunk header, which makes tracks that claim
// more or less data than they have.
SmfBuilder& SmfBuilder::track(const SmfTrack& events, std::optional<uint32_t> length) {
  Bytes data;
  for (const SmfEvent& e : events) {
    append(data, smf::varLen(e.delta));
    append(data, e.bytes);
  }
  putTag(body_, "MTrk");
  put32be(body_, length ? *length : static_cast<uint32_t>(data.size()));
  append(body_, data);
  ++tracksAdded_;
  return *this;
}

// Unlike track, this does not raise the number of tracks, even when the tag is MTrk.
SmfBuilder& SmfBuilder::chunk(const std::string& tag, const Bytes& data) {
  putTag(body_, tag);
  put32be(body_, static_cast<uint32_t>(data.size()));
  append(body_, data);
  return *this;
}

SmfBuilder& SmfBuilder::raw(const Bytes& bytes) {
  append(body_, bytes);
  return *this;
}

Bytes SmfBuilder::bytes() const {
  Bytes out;
  putTag(out, headerTag_);
  // The stated length does not follow headerExtra_. A test that adds extra header bytes must also
  // set the length if the two are to agree.
  put32be(out, headerLength_);
  put16be(out, format_);
  put16be(out, trackCount_ ? *trackCount_ : tracksAdded_);
  put16be(out, division_);
  append(out, headerExtra_);
  append(out, body_);
  return out;
}

void SmfBuilder::write(const std::string& path) const {
  Bytes data = bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

namespace smf {

Bytes varLen(uint32_t value) { return varLenPadded(value, 0); }

// Writes seven bits per byte, highest group first, with the top bit set on all but the last byte.
// 200 splits into 0x48 and 0x01 and comes out as 81 48. Padding adds zero groups at the high end,
// so 64 with size 2 gives 80 40. A size below what the value needs has no effect.
Bytes varLenPadded(uint32_t value, std::size_t size) {
  Bytes groups;  // 7-bit groups, least significant first
  do {
    groups.push_back(static_cast<uint8_t>(value & 0x7F));
    value >>= 7;
  } while (value);
  while (groups.size() < size) groups.push_back(0);
  Bytes out;
  for (std::size_t i = groups.size(); i-- > 0;) {
    out.push_back(static_cast<uint8_t>(groups[i] | (i ? 0x80 : 0)));
  }
  return out;
}

Bytes meta(uint8_t type, const Bytes& data) {
  Bytes out{0xFF, type};
  append(out, varLen(static_cast<uint32_t>(data.size())));
  append(out, data);
  return out;
}

Bytes text(uint8_t type, const std::string& text) {
  return meta(type, Bytes(text.begin(), text.end()));
}
Bytes trackName(const std::string& name) { return text(0x03, name); }

// The time takes three bytes, highest first: 500000 is 0x07A120 and gives 07 A1 20. Bits above the
// 24th are dropped.
Bytes tempo(uint32_t microsPerQuarter) {
  return {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
          static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)};
}

Bytes timeSignature(uint8_t num, uint8_t denomPower, uint8_t clocks, uint8_t thirtySeconds) {
  return {0xFF, 0x58, 0x04, num, denomPower, clocks, thirtySeconds};
}

// Flats are negative and go out as two's complement, so -1 becomes 0xFF.
Bytes keySignature(int8_t sharps, uint8_t minor) {
  return {0xFF, 0x59, 0x02, static_cast<uint8_t>(sharps), minor};
}

Bytes port(uint8_t port) { return {0xFF, 0x21, 0x01, port}; }

Bytes smpteOffset(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t sub) {
  return {0xFF, 0x54, 0x05, hours, minutes, seconds, frames, sub};
}

Bytes endOfTrack() { return {0xFF, 0x2F, 0x00}; }

// The closing 0xF7 is not added; the caller includes it in the data, and the length counts it.
Bytes sysex(const Bytes& data) {
  Bytes out{0xF0};
  append(out, varLen(static_cast<uint32_t>(data.size())));
  append(out, data);
  return out;
}

Bytes cat(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) append(out, p);
  return out;
}

SmfBuilder sequencerStyleSong() {
  SmfTrack conductor = {
      {0, trackName("Demo Song")},
      {0, text(0x02, "(c) 2026 Tolvan")},
      {0, timeSignature(4, 2)},
      {0, keySignature(-1, 0)},
      {0, tempo(500000)},
      {0, smpteOffset(0x60, 0, 0, 0, 0)},
      {0, text(0x06, "Intro")},
      {768, text(0x06, "Verse")},
      {0, tempo(400000)},
      {768, endOfTrack()},
  };
  SmfTrack piano = {
      {0, trackName("Piano")},
      {0, port(0)},
      {0, sysex({0x7E, 0x7F, 0x09, 0x01, 0xF7})},  // General MIDI on
      {0, {0xB0, 7, 100}},
      {0, {10, 64}},    // pan, running status
      {0, {11, 127}},   // expression
      {0, {0xC0, 0}},
      {0, {0x90, 60, 100}},
      {96, {60, 0}},
      {0, {64, 100}},
      {96, {64, 0}},
      {0, text(0x05, "la")},
      {0, {67, 100}},   // running status across the lyric
      {96, {67, 0}},
      {0, endOfTrack()},
  };
  SmfTrack bass = {
      {0, trackName("Bass")},
      {0, port(0)},
      {0, {0xF7, 0x02, 0xF0, 0xF7}},  // an escaped sysex packet
      {0, {0xC1, 33}},
      {0, {0xB1, 7, 90}},
      {0, {10, 40}},
      {0, {1, 20}},
      {0, {0xE1, 0, 64}},
      {0, {16, 64}},    // pitch wheel, running status, same row: merged
      {24, {0, 64}},
      {0, {0x91, 36, 100}},
      {96, {0x81, 36, 0}},
      {96, {0x91, 36, 100}},
      {96, {0x81, 36, 0}},
      {96, {0x91, 43, 100}},
      {96, {0x81, 43, 0}},
      {96, {0x91, 41, 100}},
      {96, {0x81, 41, 0}},
      {0, text(0x01, "fill")},
      {480, {0x91, 36, 100}},
      {96, {0x81, 36, 0}},
      {0, endOfTrack()},
  };
  SmfBuilder b;
  // With 96 ticks to a quarter note, a 4/4 bar has 384 ticks, so the conductor's 768 puts the
  // tempo change after two bars.
  b.format(1).division(96).track(conductor).track(piano).track(bass);
  return b;
}

// Plays the chord and a drum note together at tick 0, ends the drum at 96 and the chord at 192.
// Only the first release carries a delta, so the chord's notes end together. Keys rise in threes
// from 60, so a chord of 3 is 60, 63, 66. 23 notes is the most that fits, ending at 126; the next
// key, 129, would no longer be a valid data byte.
Bytes chordSong(int chord, int program) {
  SmfTrack t{{0, {0xC0, static_cast<uint8_t>(program)}}, {0, {0xB0, 10, 20}}};
  auto key = [](int i) { return static_cast<uint8_t>(60 + 3 * i); };
  for (int i = 0; i < chord; ++i) t.push_back({0, {0x90, key(i), 100}});
  t.push_back({0, {0x99, 36, 110}});
  t.push_back({96, {0x89, 36, 0}});
  for (int i = 0; i < chord; ++i) t.push_back({i == 0 ? 96u : 0u, {0x80, key(i), 0}});
  t.push_back({0, endOfTrack()});
  return SmfBuilder().track(t).bytes();
}
}  // namespace smf
