// The events of a Standard MIDI File track, one at a time, decoded the one way every reader of
// this system decodes them: delta times of any number of bytes (the low 32 bits kept), running
// status, and the lengths of meta and system-exclusive events. The MIDI reader, the format 0
// rewriter and the song scan all read tracks through here, so they cannot disagree about where
// an event ends.
#pragma once

#include <cstdint>

#include "platform/byte_io.h"

// A variable-length quantity of any number of bytes; the value keeps its low 32 bits. Stops at
// the end of the input (ok() then fails).
inline uint32_t readVarLen(ByteReader& in) {
  uint32_t value = 0;
  uint8_t byte;
  do {
    byte = in.u8();
    value = (value << 7) | (byte & 0x7F);
  } while ((byte & 0x80) && in.ok());
  return value;
}

enum class TokenKind : uint8_t {
  Channel,      // a channel message: type, channel, data1, data2
  Orphan,       // a data byte before any status in the track, read with the byte after it
  Meta,         // 0xFF: metaType; `length` data bytes follow, for the caller to read or skip
  UnknownMeta,  // 0xFF with a type no reader knows: nothing after the type has been read
  SysEx,        // 0xF0 or 0xF7: `length` data bytes follow
  BadStatus,    // any other status byte (in `status`): the track cannot be read on
};

struct TrackToken {
  uint32_t delta = 0;
  TokenKind kind = TokenKind::Channel;
  uint8_t status = 0;  // the status byte as read (channel messages: the running status)
  uint8_t type = 0;    // channel message: the status byte's high nibble (8..14)
  uint8_t channel = 0; // channel message: 1..16
  uint8_t data1 = 0, data2 = 0;  // channel message data; data2 0 for the one-byte messages
  uint8_t metaType = 0;
  // Meta events whose data the readers know the size of (0x20, 0x21, 0x2F, 0x51, 0x58, 0x59)
  // have one length byte, which is read and kept here as it stands; the data length is then
  // the known size, whatever that byte says.
  bool fixedLength = false;
  uint8_t lengthByte = 0;
  uint32_t length = 0;  // data bytes of a meta or system-exclusive event still to come
};

// A track's events from a reader placed after the track's chunk header. The running status is
// the track's own: one tokenizer per track (or reset()).
class TrackTokenizer {
public:
  explicit TrackTokenizer(ByteReader& in) : in_(in) {}
  void reset() { runningType_ = 0; runningChannel_ = 0; }
  // Reads the next event up to its data; false when the input ended inside it (then the
  // token is not valid). An end-of-track meta event (0x2F) also clears the running status.
  bool next(TrackToken& t) {
    // Channel messages are most of a file: they are decoded here, inline, straight from the
    // reader's buffer when the whole message is in it.
    if (nextBuffered(t)) return true;
    t.delta = readVarLen(in_);
    uint8_t status = in_.u8();
    if (status >= 0xF0 || !in_.ok()) return nextOther(t, status);
    uint8_t first = status;
    if (first >= 0x80) {
      runningType_ = static_cast<uint8_t>(first >> 4);
      runningChannel_ = static_cast<uint8_t>((first & 0x0F) + 1);
      first = in_.u8();
    }
    t.data1 = first;
    t.data2 = runningType_ == 12 || runningType_ == 13 ? 0 : in_.u8();
    if (!in_.ok()) return false;
    t.kind = runningType_ == 0 ? TokenKind::Orphan : TokenKind::Channel;
    t.type = runningType_;
    t.channel = runningChannel_;
    t.status = runningType_ == 0 ? status
                                 : static_cast<uint8_t>(runningType_ << 4 | (runningChannel_ - 1));
    return true;
  }

private:
  bool nextOther(TrackToken& t, uint8_t status);  // meta, system-exclusive, other status

  // next() for a channel message (or orphan data byte) that lies whole in the reader's buffer;
  // false, with nothing read and nothing changed, for anything else.
  bool nextBuffered(TrackToken& t) {
    const uint8_t* p = in_.bufferedBytes();
    std::size_t n = in_.buffered(), i = 0;
    uint32_t delta = 0;
    uint8_t byte;
    do {
      if (i == n) return false;
      byte = p[i++];
      delta = (delta << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    if (i == n || p[i] >= 0xF0) return false;
    uint8_t status = p[i++], first = status;
    uint8_t type = runningType_, channel = runningChannel_;
    if (first >= 0x80) {
      if (i == n) return false;
      type = static_cast<uint8_t>(first >> 4);
      channel = static_cast<uint8_t>((first & 0x0F) + 1);
      first = p[i++];
    }
    uint8_t second = 0;
    if (type != 12 && type != 13) {
      if (i == n) return false;
      second = p[i++];
    }
    in_.consume(i);
    runningType_ = type;
    runningChannel_ = channel;
    t.delta = delta;
    t.data1 = first;
    t.data2 = second;
    t.kind = type == 0 ? TokenKind::Orphan : TokenKind::Channel;
    t.type = type;
    t.channel = channel;
    t.status = type == 0 ? status : static_cast<uint8_t>(type << 4 | (channel - 1));
    return true;
  }

  ByteReader& in_;
  uint8_t runningType_ = 0;  // 0 none, else 8..14
  uint8_t runningChannel_ = 0;
};
