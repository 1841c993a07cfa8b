// The XI instrument file as the converter reads it: a 298-byte header, 40-byte sample headers,
// then the sample data. Records are byte images in file layout (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_io.h"

constexpr char kXiIdText[] = "Extended Instrument: ";  // 21 bytes, trailing blank included
constexpr int kMaxXiSamples = 16;

struct XiHeader {
  static constexpr std::size_t kSize = 298;
  static constexpr std::size_t kId = 0;            // 21 bytes identification text
  static constexpr std::size_t kName = 21;         // 22 bytes instrument name
  static constexpr std::size_t kMarker = 43;       // 0x1A in well-formed files
  static constexpr std::size_t kTracker = 44;      // 20 bytes tracker name
  static constexpr std::size_t kVersion = 64;      // 16 bits
  static constexpr std::size_t kSampleMap = 66;    // 96 bytes: sample number of each note
  static constexpr std::size_t kVolEnv = 162;      // 12 points (tick, value), 16 bits each
  static constexpr std::size_t kPanEnv = 210;
  static constexpr std::size_t kVolPoints = 258;
  static constexpr std::size_t kPanPoints = 259;
  static constexpr std::size_t kVolSustain = 260;
  static constexpr std::size_t kVolLoopStart = 261;
  static constexpr std::size_t kVolLoopEnd = 262;
  static constexpr std::size_t kPanSustain = 263;
  static constexpr std::size_t kPanLoopStart = 264;
  static constexpr std::size_t kPanLoopEnd = 265;
  static constexpr std::size_t kVolType = 266;
  static constexpr std::size_t kPanType = 267;
  static constexpr std::size_t kVibType = 268;
  static constexpr std::size_t kVibSweep = 269;
  static constexpr std::size_t kVibDepth = 270;
  static constexpr std::size_t kVibRate = 271;
  static constexpr std::size_t kFadeout = 272;     // 16 bits
  static constexpr std::size_t kReserved = 274;    // 22 bytes
  static constexpr std::size_t kSampleCount = 296; // 16 bits
  // The instrument body copied unchanged into an XM instrument header.
  static constexpr std::size_t kBody = kSampleMap;
  static constexpr std::size_t kBodySize = kReserved - kSampleMap;  // 208

  uint8_t bytes[kSize];
  uint16_t sampleCount() const { return get16le(bytes + kSampleCount); }
};
static_assert(sizeof(XiHeader) == 298);

// One sample header, the same in XI and XM files.
struct XmSampleHeader {
  static constexpr std::size_t kSize = 40;
  static constexpr std::size_t kLength = 0;     // 32 bits, bytes of sample data
  static constexpr std::size_t kLoopStart = 4;  // 32 bits
  static constexpr std::size_t kLoopLength = 8; // 32 bits
  static constexpr std::size_t kVolume = 12;
  static constexpr std::size_t kFinetune = 13;  // signed
  static constexpr std::size_t kType = 14;      // bits 0-1 loop kind, bit 4 16-bit data
  static constexpr std::size_t kPanning = 15;
  static constexpr std::size_t kRelative = 16;  // signed relative note number
  static constexpr std::size_t kReservedByte = 17;
  static constexpr std::size_t kName = 18;      // 22 bytes

  uint8_t bytes[kSize];
  uint32_t length() const { return get32le(bytes + kLength); }
};
static_assert(sizeof(XmSampleHeader) == 40);

// Opens an XI file into reader and reads its header (missing bytes read as zero). Answers 0 for
// an XI file, kCantOpenXi when it cannot be opened, kNotAnXiFile when it is not an XI file (bad
// identification text, or more than 16 samples). This one check serves the drum probe and the
// writer.
int16_t openXi(const char* name, ByteReader& reader, XiHeader& header);

// The drum probe: reads and checks the header only, and closes the file. Same codes as openXi.
int16_t readXiHeader(const char* name, XiHeader& header);
