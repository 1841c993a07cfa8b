/*
 * Collects MIDI messages at absolute ticks, in any order of calls, and turns them into the bytes
 * of a Standard MIDI File. The event methods encode their message at once and hand it to add,
 * which only stores it. The time order is made later, in chunk, which sorts a copy, changes ticks
 * to delta times and puts the length in front. smfFile calls chunk on each track, so a track's
 * events must all be added before that.
 */
#include "smf_writer.h"

#include <algorithm>

#include "midi/var_len.h"

namespace {
void put16be(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32be(std::vector<uint8_t>& out, uint32_t v) {
  put16be(out, v >> 16);
  put16be(out, v & 0xFFFF);
}

// Channels count from 1 here but from 0 in the status byte: a note-on for channel 10 is 0x90 | 9 =
// 0x99. The mask keeps an out-of-range channel out of the kind bits, so 17 wraps to 1.
uint8_t status(int kind, int channel) { return static_cast<uint8_t>(kind | ((channel - 1) & 15)); }
// Clamping keeps bit 7 clear; with it set, a reader would take the byte for a status byte.
uint8_t data(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }
}  // namespace

void SmfTrackWriter::add(uint32_t tick, std::vector<uint8_t> bytes) {
  events_.push_back({tick, static_cast<uint32_t>(events_.size()), std::move(bytes)});
}

void SmfTrackWriter::noteOn(uint32_t tick, int channel, int key, int velocity) {
  add(tick, {status(0x90, channel), data(key), data(velocity)});
}

void SmfTrackWriter::noteOff(uint32_t tick, int channel, int key) {
  add(tick, {status(0x90, channel), data(key), 0});
}

// length must be above 0: at an equal tick chunk would sort the off ahead of its own on.
void SmfTrackWriter::note(uint32_t tick, uint32_t length, int channel, int key, int velocity) {
  noteOn(tick, channel, key, velocity);
  noteOff(tick + length, channel, key);
}

void SmfTrackWriter::controller(uint32_t tick, int channel, int number, int value) {
  add(tick, {status(0xB0, channel), data(number), data(value)});
}

void SmfTrackWriter::program(uint32_t tick, int channel, int number) {
  add(tick, {status(0xC0, channel), data(number)});
}

void SmfTrackWriter::pitchWheel(uint32_t tick, int channel, int value) {
  int v = std::clamp(value, 0, 16383);
  // The 14-bit value goes out low seven bits first, so the centre, 8192, becomes 0x00, 0x40.
  add(tick, {status(0xE0, channel), data(v & 0x7F), data(v >> 7)});
}

void SmfTrackWriter::tempo(uint32_t tick, uint32_t micros) {
  // The value has three bytes, so micros must stay below 1 << 24; 535714 (112 BPM) is written as
  // 08 2C A2.
  add(tick, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
             static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)});
}

void SmfTrackWriter::timeSignature(uint32_t tick, int numerator, int denominatorPower) {
  add(tick, {0xFF, 0x58, 0x04, data(numerator), data(denominatorPower), 24, 8});
}

void SmfTrackWriter::trackName(uint32_t tick, const std::string& name) {
  std::vector<uint8_t> bytes{0xFF, 0x03};
  putVarLen(bytes, static_cast<uint32_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  add(tick, std::move(bytes));
}

// Note-offs sort before note-ons of the same tick, so a repeated key is ended before it restarts.
std::vector<uint8_t> SmfTrackWriter::chunk() const {
  std::vector<Event> sorted = events_;
  // The kind is tested first because a program change has no bytes[2].
  auto isOff = [](const Event& e) { return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0; };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Event& a, const Event& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return isOff(a) && !isOff(b);
  });
  std::vector<uint8_t> body;
  uint32_t last = 0;
  for (const Event& e : sorted) {
    putVarLen(body, e.tick - last);
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    last = e.tick;
  }
  // The end-of-track event has delta 0, so the track ends at the tick of its last event.
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
  put32be(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> smfFile(uint16_t division, const std::vector<SmfTrackWriter>& tracks) {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
  put32be(out, 6);
  put16be(out, 1);
  put16be(out, static_cast<uint32_t>(tracks.size()));
  put16be(out, division);
  for (const SmfTrackWriter& t : tracks) {
    std::vector<uint8_t> c = t.chunk();
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}
