/*
 * Turns an instrument in memory into a complete XI file image. xiFileBytes adds up the exact size,
 * allocates that many zero bytes and fills them front to back: the header, every sample header,
 * then the sample data in the same order. The encoders skip fields without a value and rely on the
 * buffer being zero there.
 */
#include "xm/xi_encoder.h"

#include <algorithm>
#include <cstring>

#include "xm/xi_file.h"

namespace {
// Longer text is cut at the field's size; shorter text is padded by the zeros already in the
// buffer.
void putText(uint8_t* dst, std::size_t field, std::string_view text) {
  std::memcpy(dst, text.data(), std::min(field, text.size()));
}

void encodeHeader(const XiInstrument& inst, std::string_view tracker, uint8_t* h) {
  std::memcpy(h + XiHeader::kId, kXiIdText, 21);
  putText(h + XiHeader::kName, 22, inst.name);
  h[XiHeader::kMarker] = 0x1A;
  putText(h + XiHeader::kTracker, 20, tracker);
  put16le(h + XiHeader::kVersion, kXiVersion);
  std::memcpy(h + XiHeader::kSampleMap, inst.keyMap.data(), 96);
  const VolEnvelope& env = inst.envelope;
  std::size_t points = std::min<std::size_t>(env.points.size(), kMaxEnvelopePoints);
  for (std::size_t i = 0; i < points; i++) {
    put16le(h + XiHeader::kVolEnv + 4 * i, env.points[i].tick);
    put16le(h + XiHeader::kVolEnv + 4 * i + 2, env.points[i].value);
  }
  h[XiHeader::kVolPoints] = static_cast<uint8_t>(points);
  // With 3 points, a sustain of 2 is kept and the type is 3; a sustain of 3 or -1 gives type 1.
  bool sustain = env.sustain >= 0 && static_cast<std::size_t>(env.sustain) < points;
  h[XiHeader::kVolSustain] = sustain ? static_cast<uint8_t>(env.sustain) : 0;
  h[XiHeader::kVolType] = points > 0 ? (sustain ? 3 : 1) : 0;  // bit 0 on, bit 1 sustain
  h[XiHeader::kVibType] = inst.vibrato.type;
  h[XiHeader::kVibSweep] = inst.vibrato.sweep;
  h[XiHeader::kVibDepth] = inst.vibrato.depth;
  h[XiHeader::kVibRate] = inst.vibrato.rate;
  put16le(h + XiHeader::kFadeout, env.fadeout);
  put16le(h + XiHeader::kSampleCount, static_cast<uint16_t>(inst.samples.size()));
}

void encodeSampleHeader(const XiSample& s, uint8_t* h) {
  // The file counts bytes, the sample 16-bit frames: 100 frames give a length of 200. Loop
  // positions double likewise.
  put32le(h + XmSampleHeader::kLength, static_cast<uint32_t>(s.pcm.size() * 2));
  if (s.loop) {
    put32le(h + XmSampleHeader::kLoopStart, s.loopStart * 2);
    put32le(h + XmSampleHeader::kLoopLength, s.loopLength * 2);
  }
  h[XmSampleHeader::kVolume] = s.volume;
  h[XmSampleHeader::kFinetune] = static_cast<uint8_t>(static_cast<int8_t>(s.finetune));
  h[XmSampleHeader::kType] = static_cast<uint8_t>(0x10 | (s.loop ? 1 : 0));
  h[XmSampleHeader::kPanning] = s.panning;
  h[XmSampleHeader::kRelative] = static_cast<uint8_t>(static_cast<int8_t>(s.relative));
  putText(h + XmSampleHeader::kName, 22, s.name);
}
}  // namespace

std::vector<uint8_t> xiFileBytes(const XiInstrument& inst, std::string_view tracker) {
  std::size_t size = XiHeader::kSize + inst.samples.size() * XmSampleHeader::kSize;
  for (const XiSample& s : inst.samples) size += s.pcm.size() * 2;
  std::vector<uint8_t> out(size, 0);
  encodeHeader(inst, tracker, out.data());
  uint8_t* p = out.data() + XiHeader::kSize;
  for (const XiSample& s : inst.samples) {
    encodeSampleHeader(s, p);
    p += XmSampleHeader::kSize;
  }
  for (const XiSample& s : inst.samples) {
    int16_t prev = 0;  // each sample stores the difference to the one before it
    for (int16_t v : s.pcm) {
      // The difference wraps to 16 bits: from -30000 to 30000 it is 60000, stored as 0xEA60, and
      // adding it back modulo 65536 gives 30000 again.
      put16le(p, static_cast<uint16_t>(v - prev));
      prev = v;
      p += 2;
    }
  }
  return out;
}
