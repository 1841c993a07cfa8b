// Building the XM pattern and instrument headers and packing pattern cells.
#include "xm/xm_records.h"

#include <cstring>

XmPatternHeader makePatternHeader(uint16_t packedSize) {
  XmPatternHeader h{};
  put32le(h.bytes + XmPatternHeader::kHeaderLength, XmPatternHeader::kSize);
  h.bytes[XmPatternHeader::kPackingType] = 0;
  put16le(h.bytes + XmPatternHeader::kRows, kRowsPerPattern);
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

// An empty cell is the flag byte alone, a full cell its five bytes without a flag, anything else
// a flag (0x80 + one bit per present field) and the present fields. The stored parameter is the
// effect parameter plus one.
std::size_t packCell(const PatternCell& cell, uint8_t* out) {
  unsigned mask = (cell.note != 0 ? 1u : 0u) | (cell.instrument != 0 ? 2u : 0u) |
                  (cell.volume != 0 ? 4u : 0u) | (cell.effect != 0 ? 8u : 0u) |
                  (cell.parameter != 0 ? 16u : 0u);
  std::size_t n = 0;
  if (mask != 0x1F) out[n++] = static_cast<uint8_t>(0x80 | mask);
  if (cell.note != 0) out[n++] = cell.note;
  if (cell.instrument != 0) out[n++] = cell.instrument;
  if (cell.volume != 0) out[n++] = cell.volume;
  if (cell.effect != 0) out[n++] = cell.effect;
  if (cell.parameter != 0) out[n++] = static_cast<uint8_t>(cell.parameter - 1);
  return n;
}

std::size_t packPattern(const PatternCell* cells, int channels, int stride, uint8_t* out) {
  static const PatternCell kEmpty{};
  std::size_t n = 0;
  for (int row = 0; row < kRowsPerPattern; ++row) {
    for (int e = 0; e < channels; ++e) {
      const PatternCell& cell = cells ? cells[row * stride + e] : kEmpty;
      n += packCell(cell, out + n);
    }
  }
  return n;
}
