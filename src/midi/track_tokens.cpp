#include "midi/track_tokens.h"

namespace {
// The data size of the meta events whose size the readers know, or -1: their one length byte
// is not taken as a length.
int knownMetaSize(uint8_t type) {
  switch (type) {
    case 0x20: case 0x21: return 1;
    case 0x2F: return 0;
    case 0x51: return 3;
    case 0x58: return 4;
    case 0x59: return 2;
    default: return -1;
  }
}

// Meta events with a variable-length size: the texts, sequence number, SMPTE offset and
// sequencer-specific data.
bool isSizedMeta(uint8_t type) { return type <= 0x0F || type == 0x54 || type == 0x7F; }
}  // namespace

bool TrackTokenizer::nextOther(TrackToken& t, uint8_t status) {
  if (!in_.ok()) return false;
  t.status = status;
  t.type = t.channel = 0;
  t.fixedLength = false;
  t.length = 0;
  if (status == 0xF0 || status == 0xF7) {
    t.kind = TokenKind::SysEx;
    t.length = readVarLen(in_);
    return in_.ok();
  }
  if (status != 0xFF) {
    t.kind = TokenKind::BadStatus;
    return true;
  }
  t.kind = TokenKind::Meta;
  t.metaType = in_.u8();
  if (!in_.ok()) return false;
  if (int size = knownMetaSize(t.metaType); size >= 0) {
    t.fixedLength = true;
    t.lengthByte = in_.u8();
    t.length = static_cast<uint32_t>(size);
    if (t.metaType == 0x2F) reset();
  } else if (isSizedMeta(t.metaType)) {
    t.length = readVarLen(in_);
  } else {
    t.kind = TokenKind::UnknownMeta;
    return true;
  }
  return in_.ok();
}
