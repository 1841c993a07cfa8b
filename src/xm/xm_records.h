// The XM records: the module header and the pattern cells that the converter fills, the pattern
// header, the instrument header, and the packing of pattern cells. All are byte images in file
// layout (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pattern_rows.h"
#include "xm/xi_file.h"

// The most channels an XM module of ours has.
constexpr int kMaxXmChannels = 32;

// The instrument table's entry for the drum kit; any other entry is a program number + 1.
constexpr uint8_t kDrumInstrument = 200;
// Entries 201 and up are the further parts of a drum kit (part 2 is 201).
constexpr uint8_t kDrumPartInstrument = 201;

// The first 336 bytes of the XM file, in file layout.
struct XmModuleHeader {
  static constexpr std::size_t kSize = 336;
  static constexpr std::size_t kId = 0;             // "Extended Module: "
  static constexpr std::size_t kModuleName = 17;    // 20 bytes
  static constexpr std::size_t kMarker = 37;        // 0x1A
  static constexpr std::size_t kTrackerName = 38;   // 20 bytes
  static constexpr std::size_t kVersion = 58;       // 0x0104
  static constexpr std::size_t kHeaderSize = 60;    // 32 bits: 276
  static constexpr std::size_t kSongLength = 64;
  static constexpr std::size_t kRestart = 66;
  static constexpr std::size_t kChannels = 68;
  static constexpr std::size_t kPatterns = 70;
  static constexpr std::size_t kInstruments = 72;
  static constexpr std::size_t kFlags = 74;
  static constexpr std::size_t kTempo = 76;         // default speed, ticks per row
  static constexpr std::size_t kBpm = 78;
  static constexpr std::size_t kOrder = 80;         // 256 bytes

  uint8_t bytes[kSize];
  uint16_t get(std::size_t offset) const { return get16le(bytes + offset); }
  void set(std::size_t offset, uint16_t value) { put16le(bytes + offset, value); }
};
static_assert(sizeof(XmModuleHeader) == 336);

// The effects of a pattern cell that the converter writes.
constexpr int kPortaUp = 1;
constexpr int kPortaDown = 2;
constexpr int kVibrato = 4;
constexpr int kSetPanning = 8;
constexpr int kSetSpeedBpm = 15;
constexpr int kExtendedEffect = 14;  // E1x/E2x fine portamento, EDx note delay
constexpr int kExtraFinePorta = 33;  // X1x/X2x extra-fine portamento

// One unpacked pattern cell; 0 in any byte is an empty column. The parameter is stored plus one.
struct PatternCell {
  uint8_t note;        // 1..96 XM note (MIDI note + 1), 97 key-off
  uint8_t instrument;
  uint8_t volume;      // volume-column byte
  uint8_t effect;      // one of the effects above
  uint8_t parameter;   // effect parameter + 1
};
static_assert(sizeof(PatternCell) == 5);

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
