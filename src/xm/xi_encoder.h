// Encoding XI instrument files: the 298-byte header, 40-byte sample headers and 16-bit
// delta-coded sample data, the layout trackers and our converter read. The companion tools
// build their instruments with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxEnvelopePoints = 12;
constexpr uint16_t kXiVersion = 0x0102;

struct EnvPoint {
  uint16_t tick;
  uint16_t value;  // 0 to 64
};

// An XM volume envelope with its sustain point (-1: none) and the instrument's fadeout.
struct VolEnvelope {
  std::vector<EnvPoint> points;  // the first kMaxEnvelopePoints are written
  int sustain = -1;              // a point past the last written one counts as none
  uint16_t fadeout = 0;
};

struct XiSample {
  std::string name;
  std::vector<int16_t> pcm;
  bool loop = false;        // forward loop
  uint32_t loopStart = 0;   // frames
  uint32_t loopLength = 0;  // frames
  int relative = 0;         // XM relative note
  int finetune = 0;         // -128 to 127
  uint8_t volume = 64;
  uint8_t panning = 128;
};

// The instrument's auto-vibrato as trackers run it: per tick the phase moves rate/256 of a
// sine cycle; the pitch swings by depth/64 semitone, reached after sweep ticks. All zero: none.
struct XiVibrato {
  uint8_t type = 0;  // 0 sine
  uint8_t sweep = 0;
  uint8_t depth = 0;  // 0 to 15
  uint8_t rate = 0;   // 0 to 63
};

struct XiInstrument {
  std::string name;
  std::array<uint8_t, 96> keyMap{};  // sample number of each note
  VolEnvelope envelope;
  XiVibrato vibrato;
  std::vector<XiSample> samples;  // at most 16
};

// The whole file as bytes, with the tracker name given (cut to its 20 bytes).
std::vector<uint8_t> xiFileBytes(const XiInstrument& inst, std::string_view tracker);
