// Building the XM pattern and instrument headers and packing pattern cells.
#include "xm/xm_records.h"

#include <bit>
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

namespace {
// The cell as the low five bytes of a word, read with the three bytes after it (which must
// belong to the same array: any cell but the array's last).
inline uint64_t cellWord(const PatternCell* cell) {
  uint64_t v;
  std::memcpy(&v, cell, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v & 0xFF'FFFF'FFFFull;
}

// Where each field of a cell goes, by the cell's mask of set fields: after the flag byte (none
// for a full cell) and the set fields before it. An unset field goes where the next set field
// or the end of the cell goes, so it is overwritten or lies past the cell.
struct FieldPlaces {
  uint8_t at[32][6];  // 0..4 the fields, 5 the packed length
};

constexpr FieldPlaces fieldPlaces() {
  FieldPlaces p{};
  for (unsigned mask = 0; mask < 32; ++mask) {
    uint8_t n = mask != 0x1F;
    for (unsigned field = 0; field < 5; ++field) {
      p.at[mask][field] = n;
      n = static_cast<uint8_t>(n + (mask >> field & 1u));
    }
    p.at[mask][5] = n;
  }
  return p;
}
constexpr FieldPlaces kFieldPlaces = fieldPlaces();

// packCellAhead for a cell that is not the array's last, from its word: bit 7 of each byte of
// `present` says whether that field is set, and one multiplication gathers the five bits (byte
// i's bit goes to bit 56 + i; the other products fall below bit 56 without carrying into it, or
// past bit 63). Writes up to 6 bytes at out, as packCellAhead does; answers the packed length.
inline std::size_t packWordAhead(uint64_t v, uint8_t* out) {
  constexpr uint64_t kLow7 = 0x7F'7F7F'7F7Full, kHigh = 0x80'8080'8080ull;
  constexpr uint64_t kGather = (1ull << 56) | (1ull << 49) | (1ull << 42) | (1ull << 35) |
                               (1ull << 28);
  uint64_t present = (((v & kLow7) + kLow7) | v) & kHigh;
  unsigned mask = static_cast<unsigned>(((present >> 7) * kGather) >> 56);
  v -= static_cast<uint64_t>(mask & 0x10) << 28;  // the parameter is stored plus one
  const uint8_t* at = kFieldPlaces.at[mask];
  out[0] = static_cast<uint8_t>(0x80 | mask);
  for (int field = 0; field < 5; ++field) out[at[field]] = static_cast<uint8_t>(v >> (8 * field));
  return at[5];
}

// Packs count cells (none of them the array's last) at out; answers the end of what it packed.
// A loop of its own keeps the place in a register, not in memory beside the pattern's loop.
__attribute__((noinline)) uint8_t* packCellsAhead(const PatternCell* cells, int count,
                                                  uint8_t* out) {
  for (const PatternCell* end = cells + count; cells != end; ++cells) {
    out += packWordAhead(cellWord(cells), out);
  }
  return out;
}

bool rowIsEmpty(const PatternCell* line, int channels) {
  const uint8_t* bytes = &line->note;
  std::size_t size = static_cast<std::size_t>(channels) * sizeof(PatternCell), i = 0;
  uint64_t any = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    any |= word;
  }
  for (; i < size; ++i) any |= bytes[i];
  return any == 0;
}
}  // namespace

// Rows without any set field (most rows of most songs) are a run of flag bytes.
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
    if (rowIsEmpty(line, last)) {
      std::memset(out + n, 0x80, static_cast<std::size_t>(last));
      n += static_cast<std::size_t>(last);
      continue;
    }
    n = static_cast<std::size_t>(packCellsAhead(line, last, out + n) - out);
  }
  return n + packCell(cells[(rows - 1) * stride + channels - 1], out + n);
}
