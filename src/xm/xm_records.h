// The XM records the writer builds besides the module header: the pattern header, the instrument
// header, and the packing of pattern cells. All are byte images in file layout (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/conv_xm.h"
#include "xm/xi_file.h"

// The 9 bytes before each pattern's packed data.
struct XmPatternHeader {
  static constexpr std::size_t kSize = 9;
  static constexpr std::size_t kHeaderLength = 0;  // 32 bits: 9
  static constexpr std::size_t kPackingType = 4;   // 0
  static constexpr std::size_t kRows = 5;          // 16 bits: 64
  static constexpr std::size_t kPackedSize = 7;    // 16 bits: bytes of packed data that follow

  uint8_t bytes[kSize];
};
static_assert(sizeof(XmPatternHeader) == 9);

// The 263-byte instrument header, built from an XI header.
struct XmInstrumentHeader {
  static constexpr std::size_t kSize = 263;
  static constexpr std::size_t kHeaderSize = 0;        // 32 bits: 263
  static constexpr std::size_t kName = 4;              // 22 bytes
  static constexpr std::size_t kType = 26;             // 0
  static constexpr std::size_t kSampleCount = 27;      // 16 bits
  static constexpr std::size_t kSampleHeaderSize = 29; // 32 bits: 40
  static constexpr std::size_t kBody = 33;             // 208 bytes: key map to volume fadeout
  static constexpr std::size_t kReserved = 241;        // 22 bytes, zero

  uint8_t bytes[kSize];
};
static_assert(sizeof(XmInstrumentHeader) == 263);
static_assert(XmInstrumentHeader::kReserved - XmInstrumentHeader::kBody == XiHeader::kBodySize);

// The largest packed pattern: 64 rows of 32 cells of 5 bytes.
constexpr std::size_t kMaxPackedPattern = kRowsPerPattern * kMaxXmChannels * 5;

XmPatternHeader makePatternHeader(uint16_t packedSize, uint16_t rows = kRowsPerPattern);
XmInstrumentHeader makeInstrumentHeader(const XiHeader& xi);

// Packs one cell into out (room for 5 bytes); answers the bytes written (1 to 5).
std::size_t packCell(const PatternCell& cell, uint8_t* out);
// Packs the rows (64 unless a loop point split the pattern) of channels cells (row r, channel e
// at index r * stride + e) into out, which has room for 64 * channels * 5 bytes; answers the
// packed length.
std::size_t packPattern(const PatternCell* cells, int channels, int stride, uint8_t* out,
                        int rows = kRowsPerPattern);
