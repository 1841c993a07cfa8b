// Building the XM pattern and instrument headers and packing pattern cells.
#include "xm/xm_records.h"

#include <cstring>

XmPatternHeader makePatternHeader(uint16_t packedSize, uint16_t rows) {
  XmPatternHeader h{};
  put32le(h.bytes + XmPatternHeader::kHeaderLength, XmPatternHeader::kSize);
  h.bytes[XmPatternHeader::kPackingType] = 0;
  put16le(h.bytes + XmPatternHeader::kRows, rows);
  put16le(h.bytes + XmPatternHeader::kPackedSize, packedSize);
  return h;
}

// The name and the instrument body are copied unchanged; the rest is fixed or zero.
XmInstrumentHeader makeInstrumentHeader(const XiHeader& xi) {
  XmInstrumentHeader h{};
  put32le(h.bytes + XmInstrumentHeader::kHeaderSize, XmInstrumentHeader::kSize);
  std::memcpy(h.bytes + XmInstrumentHeader::kName, xi.bytes + XiHeader::kName, 22);
  put16le(h.bytes + XmInstrumentHeader::kSampleCount, xi.sampleCount());
  put32le(h.bytes + XmInstrumentHeader::kSampleHeaderSize, XmSampleHeader::kSize);
  std::memcpy(h.bytes + XmInstrumentHeader::kBody, xi.bytes + XiHeader::kBody,
              XiHeader::kBodySize);
  return h;
}

namespace {
// An empty cell is the flag byte alone, a full cell its five bytes without a flag, anything else
// a flag (0x80 + one bit per present field) and the present fields. The stored parameter is the
// effect parameter plus one.
// Packed without a branch: every field is stored at the next place and the place moves on only
// past a present field, so the byte after the packed cell may be overwritten (with a byte of no
// meaning). The pattern's last cell goes through packCell.
// The cell is read into a copy first: a store through out may alias it, which would make the
// compiler read every field again after every store.
inline std::size_t packCellAhead(const PatternCell& cell, uint8_t* out) {
  const PatternCell c = cell;
  unsigned note = c.note != 0, instrument = c.instrument != 0, volume = c.volume != 0;
  unsigned effect = c.effect != 0, parameter = c.parameter != 0;
  unsigned mask = note | instrument << 1 | volume << 2 | effect << 3 | parameter << 4;
  std::size_t n = mask != 0x1F;
  out[0] = static_cast<uint8_t>(0x80 | mask);
  out[n] = c.note;
  n += note;
  out[n] = c.instrument;
  n += instrument;
  out[n] = c.volume;
  n += volume;
  out[n] = c.effect;
  n += effect;
  out[n] = static_cast<uint8_t>(c.parameter - 1);
  return n + parameter;
}
}  // namespace

std::size_t packCell(const PatternCell& cell, uint8_t* out) {
  uint8_t packed[6];  // five fields and the byte packCellAhead may write past them
  std::size_t n = packCellAhead(cell, packed);
  std::memcpy(out, packed, n);
  return n;
}

std::size_t packPattern(const PatternCell* cells, int channels, int stride, uint8_t* out,
                        int rows) {
  rows = rows < kRowsPerPattern ? rows : kRowsPerPattern;
  if (rows <= 0 || channels <= 0) return 0;
  if (!cells) {
    std::memset(out, 0x80, static_cast<std::size_t>(rows * channels));
    return static_cast<std::size_t>(rows * channels);
  }
  std::size_t n = 0;
  for (int row = 0; row < rows; ++row) {
    const PatternCell* line = cells + row * stride;
    int last = row == rows - 1 ? channels - 1 : channels;
    for (int e = 0; e < last; ++e) n += packCellAhead(line[e], out + n);
  }
  return n + packCell(cells[(rows - 1) * stride + channels - 1], out + n);
}
