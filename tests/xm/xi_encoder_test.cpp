// The XI encoder of the companion tools, against the bytes of a whole small file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "xm/xi_encoder.h"

namespace {
// A file of zeros with the given bytes set at their offsets.
using Run = std::pair<std::size_t, std::vector<uint8_t>>;
std::vector<uint8_t> bytesAt(std::size_t size, std::initializer_list<Run> at) {
  std::vector<uint8_t> out(size, 0);
  for (const auto& [offset, bytes] : at) {
    std::memcpy(out.data() + offset, bytes.data(), bytes.size());
  }
  return out;
}

std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(XiEncoder, WritesHeaderSampleHeadersAndDeltaCodedData) {
  XiInstrument inst;
  inst.name = "Organ";
  inst.keyMap[0] = 1;
  inst.envelope.points = {{0, 64}, {0x120, 8}};
  inst.envelope.sustain = 5;  // past the last point: no sustain
  inst.envelope.fadeout = 0x0200;
  XiSample quiet;
  quiet.name = "q";
  XiSample tone;
  tone.name = "tone";
  tone.pcm = {1, -1, 0x7FFF, -0x8000};
  tone.loop = true;
  tone.loopStart = 1;
  tone.loopLength = 2;
  tone.relative = -2;
  tone.finetune = 127;
  tone.volume = 40;
  tone.panning = 16;
  inst.samples = {quiet, tone};
  std::vector<uint8_t> expected = bytesAt(298 + 2 * 40 + 8, {
      {0, text("Extended Instrument: Organ")},
      {43, {0x1A}}, {44, text("a tracker name of 20")},  // cut to its field
      {64, {0x02, 0x01}},
      {66, {1}},
      {162, {0, 0, 64, 0, 0x20, 0x01, 8, 0}},
      {258, {2}}, {266, {1}},  // two points, envelope on, no sustain
      {272, {0x00, 0x02}},
      {296, {2, 0}},
      {298 + 14, {0x10}}, {298 + 15, {128}}, {298 + 12, {64}}, {298 + 18, text("q")},
      {338, {8, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 40, 127, 0x11, 16, 0xFE}},
      {338 + 18, text("tone")},
      {378, {0x01, 0x00, 0xFE, 0xFF, 0x00, 0x80, 0x01, 0x00}},
  });
  EXPECT_EQ(xiFileBytes(inst, "a tracker name of 20 and more"), expected);
}
}  // namespace
