#include "midi/format1_image.h"

#include <array>
#include <cstring>
#include <utility>

#include "midi/var_len.h"
#include "platform/byte_io.h"

namespace {
constexpr std::size_t kHeaderBytes = 14;

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) { return get32le(b.data() + at); }

// A cursor over the original track that fails (and then yields zeros) past the end.
struct Cursor {
  const std::vector<uint8_t>& b;
  std::size_t at;
  bool ok = true;
  uint8_t u8() {
    if (at >= b.size()) {
      ok = false;
      return 0;
    }
    return b[at++];
  }
  uint32_t varLen() {
    uint32_t value = 0;
    uint8_t byte;
    do {
      byte = u8();
      value = (value << 7) | (byte & 0x7F);
    } while ((byte & 0x80) && ok);
    return value;
  }
  // n bytes appended to out; false when the track ends first.
  bool copy(uint32_t n, std::vector<uint8_t>& out) {
    if (b.size() - at < n) {
      at = b.size();
      ok = false;
      return false;
    }
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return true;
  }
};

// One track being built: its events with deltas from its own previous event.
struct OutTrack {
  std::vector<uint8_t> bytes;
  uint32_t lastTime = 0;
  bool used = false;
  void event(uint32_t time, const std::vector<uint8_t>& body) {
    putVarLen(bytes, time - lastTime);
    bytes.insert(bytes.end(), body.begin(), body.end());
    lastTime = time;
    used = true;
  }
};

// The length of the data of a meta event as the reader skips it, copied with its type byte.
// False for a type the reader does not know, or a track that ends inside the event.
enum class MetaEnd { Normal, EndOfTrack, Unknown, Truncated };
MetaEnd copyMeta(Cursor& c, std::vector<uint8_t>& body) {
  uint8_t type = c.u8();
  body.push_back(type);
  switch (type) {
    case 0x20: case 0x21: c.copy(2, body); break;
    case 0x2F: c.copy(1, body); return c.ok ? MetaEnd::EndOfTrack : MetaEnd::Truncated;
    case 0x51: c.copy(4, body); break;
    case 0x58: c.copy(5, body); break;
    case 0x59: c.copy(3, body); break;
    default: {
      bool known = type <= 0x0F || type == 0x54 || type == 0x7F;
      uint32_t n = c.varLen();
      putVarLen(body, n);
      if (!known) return MetaEnd::Unknown;
      c.copy(n, body);
      break;
    }
  }
  return c.ok ? MetaEnd::Normal : MetaEnd::Truncated;
}

struct Splitter {
  Cursor c;
  OutTrack meta;
  std::array<OutTrack, 16> channels;
  uint32_t time = 0;
  int runningType = 0, runningChannel = 0;

  // Reads one event into its track; false when the track is over (or cut short, in `cut`).
  bool step(bool& cut) {
    time += c.varLen();
    uint8_t status = c.u8();
    std::vector<uint8_t> body;
    if (!c.ok) return !(cut = true);
    if (status < 0xF0) return channelMessage(status, cut);
    body.push_back(status);
    if (status == 0xFF) {
      MetaEnd end = copyMeta(c, body);
      meta.event(time, body);
      if (end == MetaEnd::EndOfTrack) runningType = 0;
      cut = end == MetaEnd::Truncated || end == MetaEnd::Unknown;
      return end == MetaEnd::Normal;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t n = c.varLen();
      putVarLen(body, n);
      c.copy(n, body);
      meta.event(time, body);
      return !(cut = !c.ok);
    }
    meta.event(time, body);  // a system event the reader refuses: the first track stops at it
    return !(cut = true);
  }

  bool channelMessage(uint8_t first, bool& cut) {
    uint8_t d1 = first;
    if (first >= 0x80) {
      runningType = first >> 4;
      runningChannel = first & 0x0F;
      d1 = c.u8();
    }
    bool oneByte = runningType == 12 || runningType == 13;
    uint8_t d2 = oneByte ? 0 : c.u8();
    if (!c.ok) return !(cut = true);
    if (runningType == 0) return true;  // a data byte before any status: dropped
    std::vector<uint8_t> body{static_cast<uint8_t>(runningType << 4 | runningChannel), d1};
    if (!oneByte) body.push_back(d2);
    channels[runningChannel].event(time, body);
    return true;
  }
};

void putChunk(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  const char tag[] = "MTrk";
  out.insert(out.end(), tag, tag + 4);
  uint32_t n = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
  out.insert(out.end(), data.begin(), data.end());
}
}  // namespace

bool unwrapRmid(std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return true;
  if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0) return false;
  std::size_t at = 12;
  while (bytes.size() - at >= 8) {
    uint32_t length = le32(bytes, at + 4);
    std::size_t start = at + 8;
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      std::size_t end = length < bytes.size() - start ? start + length : bytes.size();
      bytes = std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
      return true;
    }
    if (length >= bytes.size() - start) break;
    at = start + length + (length & 1);  // chunks are padded to an even length
  }
  return false;
}

Format1Image splitFormat0(std::vector<uint8_t> bytes) {
  Format1Image image;
  bool format0 = bytes.size() >= kHeaderBytes && std::memcmp(bytes.data(), "MThd", 4) == 0 &&
                 get16be(bytes.data() + 8) == 0;
  if (!format0) {
    image.bytes = std::move(bytes);
    return image;
  }
  image.split = true;
  if (bytes.size() < kHeaderBytes + 8 || std::memcmp(bytes.data() + kHeaderBytes, "MTrk", 4)) {
    // No track to split: as format 1 the reader finds no track either.
    bytes[9] = 1;
    image.bytes = std::move(bytes);
    return image;
  }
  Splitter s{Cursor{bytes, kHeaderBytes + 8}, OutTrack{}, {}};
  bool cut = false;
  while (s.step(cut)) {
  }
  std::vector<uint8_t>& out = image.bytes;
  out.assign(bytes.begin(), bytes.begin() + kHeaderBytes);
  out[8] = 0;
  out[9] = 1;  // format 1
  std::vector<uint8_t> endOfTrack{0xFF, 0x2F, 0x00};
  int tracks = 1;
  if (!cut) {
    for (OutTrack& t : s.channels) {
      if (!t.used) continue;
      t.event(s.time, endOfTrack);
      ++tracks;
    }
  }
  // The end-of-track event was copied into the first track; a track cut short keeps none.
  putChunk(out, s.meta.bytes);
  if (!cut) {
    for (const OutTrack& t : s.channels) {
      if (t.used) putChunk(out, t.bytes);
    }
  }
  out[10] = static_cast<uint8_t>(tracks >> 8);
  out[11] = static_cast<uint8_t>(tracks);
  return image;
}
