// Builds XI instrument files from a readable description, so that fixtures stay legible and no
// binary blobs are committed. Every field has a well-formed default; a test changes what it needs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One sample: its header fields and its data bytes (already delta-coded, as the file stores them).
struct XiSampleDesc {
  std::string name;
  std::vector<uint8_t> data;
  std::optional<uint32_t> length;  // the declared length; default data.size()
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t type = 0;  // bits 0-1 loop kind, bit 4 16-bit data
  uint8_t panning = 128;
  int8_t relative = 0;
};

using XiEnvelope = std::vector<std::pair<uint16_t, uint16_t>>;  // (tick, value), at most 12

struct XiDesc {
  std::string id = "Extended Instrument: ";  // written as given, so a test can spoil it
  std::string name;                           // at most 22 bytes used
  uint8_t marker = 0x1A;
  std::string tracker = "FastTracker v2.00";
  uint16_t version = 0x0102;
  std::array<uint8_t, 96> sampleMap{};
  XiEnvelope volEnv;
  XiEnvelope panEnv;
  uint8_t volSustain = 0, volLoopStart = 0, volLoopEnd = 0;
  uint8_t panSustain = 0, panLoopStart = 0, panLoopEnd = 0;
  uint8_t volType = 0, panType = 0;
  uint8_t vibType = 0, vibSweep = 0, vibDepth = 0, vibRate = 0;
  uint16_t fadeout = 0;
  std::optional<uint16_t> sampleCount;  // default samples.size()
  std::vector<XiSampleDesc> samples;
};

// The whole file: 298-byte header, the sample headers, then the data of every sample.
std::vector<uint8_t> buildXi(const XiDesc& desc);
// The 298-byte header alone.
std::vector<uint8_t> buildXiHeader(const XiDesc& desc);
// The 40-byte sample header of one sample.
std::vector<uint8_t> buildXiSampleHeader(const XiSampleDesc& sample);
void writeXi(const std::string& path, const XiDesc& desc);

// An 8-bit sample of n bytes with a recognisable pattern (seed, seed + 1, ...).
XiSampleDesc xiSample(const std::string& name, std::size_t n, uint8_t seed = 1);
// A melodic instrument with one sample on every key and a sustained volume envelope, as a
// tracker would save it.
XiDesc xiInstrument(const std::string& name, std::size_t sampleBytes = 64);
// A drum kit: sample s plays the keys whose entry in keys is s.
XiDesc xiDrumKit(const std::string& name, std::vector<XiSampleDesc> samples,
                 const std::array<uint8_t, 96>& keys);
