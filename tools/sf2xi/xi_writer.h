// Writing XI instrument files: the 298-byte header, 40-byte sample headers and 16-bit
// delta-coded sample data, the layout trackers and our converter read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "envelope.h"

constexpr char kXiTrackerName[] = "tolvan-sf2xi";
constexpr uint16_t kXiVersion = 0x0102;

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

struct XiInstrument {
  std::string name;
  std::array<uint8_t, 96> keyMap{};  // sample number of each note
  VolEnvelope envelope;
  std::vector<XiSample> samples;  // at most 16
};

// The whole file as bytes.
std::vector<uint8_t> encodeXi(const XiInstrument& inst);

// Writes the file all or nothing; false when it cannot be written (no partial file is left).
// why, when given, gets the reason a refused target was refused (a planted link, say).
bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why = nullptr);
