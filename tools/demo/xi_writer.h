// XI instrument files for the demo set: 16-bit samples, delta-coded as the format stores them,
// a key map and a volume envelope, written as byte images field by field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DemoSample {
  std::string name;
  std::vector<int16_t> pcm;  // the sound itself; delta-coded when written
  bool loop = false;         // forward loop over the whole sample
  int8_t relativeNote = 0;
  int8_t finetune = 0;
  uint8_t volume = 64;
  uint8_t panning = 128;
};

struct DemoInstrument {
  std::string name;
  std::array<uint8_t, 96> keyMap{};                      // sample of each key (MIDI note)
  std::vector<std::pair<uint16_t, uint16_t>> envelope;   // (tick, volume 0..64), at most 12
  int sustainPoint = -1;                                 // -1: no sustain
  uint16_t fadeout = 0;
  std::vector<DemoSample> samples;
};

// The whole XI file: 298-byte header, 40-byte sample headers, then the sample data.
std::vector<uint8_t> xiFileBytes(const DemoInstrument& inst);
