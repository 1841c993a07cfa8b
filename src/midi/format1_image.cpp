#include "midi/format1_image.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "midi/track_tokens.h"
#include "midi/var_len.h"
#include "platform/byte_io.h"

namespace {
constexpr std::size_t kHeaderBytes = 14;

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) { return get32le(b.data() + at); }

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

// n bytes of the input appended to out, a block at a time so that a length the input does not
// hold costs nothing; false when the input ends first.
bool copyBytes(ByteReader& in, uint32_t n, std::vector<uint8_t>& out) {
  uint8_t block[4096];
  while (n > 0) {
    uint32_t take = n < sizeof block ? n : static_cast<uint32_t>(sizeof block);
    in.read(block, take);
    if (!in.ok()) return false;
    out.insert(out.end(), block, block + take);
    n -= take;
  }
  return true;
}

struct Splitter {
  explicit Splitter(ByteReader& input) : in(input), tokens(input) {}
  ByteReader& in;
  TrackTokenizer tokens;
  OutTrack meta;
  std::array<OutTrack, 16> channels;
  uint32_t time = 0;

  // Reads one event into its track; false when the track is over, or cut short (`cut`): where
  // the reader would stop with an error, the first track ends at that event too.
  bool step(bool& cut) {
    TrackToken t;
    if (!tokens.next(t)) return !(cut = true);
    time += t.delta;
    std::vector<uint8_t> body{t.status};
    switch (t.kind) {
      case TokenKind::Orphan:
        return true;  // dropped, as the reader drops it
      case TokenKind::Channel:
        body.push_back(t.data1);
        if (t.type != 12 && t.type != 13) body.push_back(t.data2);
        channels[t.channel - 1].event(time, body);
        return true;
      case TokenKind::Meta:
        body.push_back(t.metaType);
        if (t.fixedLength) {
          body.push_back(t.lengthByte);
        } else {
          putVarLen(body, t.length);
        }
        break;
      case TokenKind::SysEx:
        putVarLen(body, t.length);
        break;
      case TokenKind::UnknownMeta:
        body.push_back(t.metaType);
        [[fallthrough]];
      case TokenKind::BadStatus:
        meta.event(time, body);
        return !(cut = true);
    }
    if (!copyBytes(in, t.length, body)) return !(cut = true);
    meta.event(time, body);
    return !(t.kind == TokenKind::Meta && t.metaType == 0x2F);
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
  std::vector<uint8_t>& out = image.bytes;
  out.assign(bytes.begin(), bytes.begin() + kHeaderBytes);
  auto in = std::make_unique<ByteReader>();
  in->openBytes(std::move(bytes));
  in->skip(kHeaderBytes + 8);
  Splitter s(*in);
  bool cut = false;
  while (s.step(cut)) {
  }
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

int16_t openMidiSource(ByteReader& in, const char* path, bool format0, bool& split) {
  split = false;
  if (!in.open(path)) return 1;
  if (!format0) return 0;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(16384);
  while (!in.atEnd()) {
    std::size_t n = in.read(chunk.data(), chunk.size());
    if (bytes.size() + n > kMaxMidiImage) return 9;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (!unwrapRmid(bytes)) return 2;
  Format1Image image = splitFormat0(std::move(bytes));
  split = image.split;
  in.openBytes(std::move(image.bytes));
  return 0;
}

bool needsFormat0(const std::string& path) {
  auto in = std::make_unique<ByteReader>();
  uint8_t head[12] = {};
  if (!in->open(path.c_str())) return false;
  in->read(head, sizeof head);
  if (std::memcmp(head, "RIFF", 4) == 0) return std::memcmp(head + 8, "RMID", 4) == 0;
  return std::memcmp(head, "MThd", 4) == 0 && get16be(head + 8) == 0;
}
