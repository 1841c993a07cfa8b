/*
 * Builds the image of an XI instrument file in memory from a DemoInstrument. xiFileBytes starts
 * with the instrument header, adds one header for each sample and then the delta-coded data of the
 * samples in the same order. Both header functions start from a zeroed block and fill in fields at
 * named offsets, so whatever they don't set stays zero.
 */
#include "xi_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "xm/xi_file.h"

namespace {
constexpr char kDemoTracker[] = "tolvan-demo";
constexpr uint16_t kXiVersion = 0x0102;
constexpr uint8_t kEnvelopeOn = 1, kEnvelopeSustain = 2;
constexpr uint8_t kLoopForward = 1, kSixteenBit = 0x10;

// Text longer than the field is cut and gets no terminating zero; shorter text leaves the rest of
// the field as it was, which here means zeros.
void putText(uint8_t* field, std::size_t size, const std::string& text) {
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

std::vector<uint8_t> header(const DemoInstrument& inst) {
  std::vector<uint8_t> h(XiHeader::kSize, 0);
  std::memcpy(h.data() + XiHeader::kId, kXiIdText, sizeof kXiIdText - 1);
  putText(h.data() + XiHeader::kName, 22, inst.name);
  h[XiHeader::kMarker] = 0x1A;
  putText(h.data() + XiHeader::kTracker, 20, kDemoTracker);
  put16le(h.data() + XiHeader::kVersion, kXiVersion);
  std::copy(inst.keyMap.begin(), inst.keyMap.end(), h.begin() + XiHeader::kSampleMap);
  // The header has room for 12 points of four bytes each, so later ones are dropped rather than
  // written over the fields that follow.
  std::size_t points = std::min<std::size_t>(inst.envelope.size(), 12);
  for (std::size_t i = 0; i < points; ++i) {
    put16le(h.data() + XiHeader::kVolEnv + 4 * i, inst.envelope[i].first);
    put16le(h.data() + XiHeader::kVolEnv + 4 * i + 2, inst.envelope[i].second);
  }
  h[XiHeader::kVolPoints] = static_cast<uint8_t>(points);
  uint8_t type = points > 0 ? kEnvelopeOn : 0;
  // A sustain point counts only with an envelope; a negative one leaves the sustain flag clear.
  if (points > 0 && inst.sustainPoint >= 0) {
    type |= kEnvelopeSustain;
    h[XiHeader::kVolSustain] = static_cast<uint8_t>(inst.sustainPoint);
  }
  h[XiHeader::kVolType] = type;
  put16le(h.data() + XiHeader::kFadeout, inst.fadeout);
  put16le(h.data() + XiHeader::kSampleCount, static_cast<uint16_t>(inst.samples.size()));
  return h;
}

std::vector<uint8_t> sampleHeader(const DemoSample& s) {
  std::vector<uint8_t> h(XmSampleHeader::kSize, 0);
  // Lengths and loop bounds are in bytes, not samples: 1000 values give 2000, and a looped sample
  // repeats all of them.
  uint32_t bytes = static_cast<uint32_t>(s.pcm.size() * 2);
  put32le(h.data() + XmSampleHeader::kLength, bytes);
  put32le(h.data() + XmSampleHeader::kLoopStart, 0);
  put32le(h.data() + XmSampleHeader::kLoopLength, s.loop ? bytes : 0);
  h[XmSampleHeader::kVolume] = s.volume;
  h[XmSampleHeader::kFinetune] = static_cast<uint8_t>(s.finetune);
  h[XmSampleHeader::kType] = static_cast<uint8_t>(kSixteenBit | (s.loop ? kLoopForward : 0));
  h[XmSampleHeader::kPanning] = s.panning;
  // The cast keeps the two's complement bits of a negative value, so -12 is stored as 0xF4.
  h[XmSampleHeader::kRelative] = static_cast<uint8_t>(s.relativeNote);
  putText(h.data() + XmSampleHeader::kName, 22, s.name);
  return h;
}

// Each 16-bit value is stored as its difference from the one before, little-endian.
void appendDeltaCoded(std::vector<uint8_t>& out, const std::vector<int16_t>& pcm) {
  // Each sample starts again from 0, so it can be decoded without the one before it.
  int16_t previous = 0;
  for (int16_t v : pcm) {
    // The difference wraps at 16 bits, and a decoder adding with the same wrap gets the value
    // back: 30000 to -30000 gives 5536, stored as A0 15.
    auto delta = static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous));
    out.push_back(static_cast<uint8_t>(delta));
    out.push_back(static_cast<uint8_t>(delta >> 8));
    previous = v;
  }
}
}  // namespace

std::vector<uint8_t> xiFileBytes(const DemoInstrument& inst) {
  std::vector<uint8_t> out = header(inst);
  for (const DemoSample& s : inst.samples) {
    std::vector<uint8_t> h = sampleHeader(s);
    out.insert(out.end(), h.begin(), h.end());
  }
  for (const DemoSample& s : inst.samples) appendDeltaCoded(out, s.pcm);
  return out;
}
