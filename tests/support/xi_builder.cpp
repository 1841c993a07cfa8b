/*
 * Lays out XI files byte by byte from descriptions. buildXi joins the header, the sample headers
 * and the data, while xiSample, xiInstrument and xiDrumKit prepare descriptions that a test can
 * alter before building.
 */
#include "xi_builder.h"

#include <algorithm>
#include <cstring>

#include "scratch.h"
#include "platform/byte_io.h"

namespace {
// Longer text is cut at width without a terminator; shorter text leaves the zeros already there.
// The buffer must already reach past the field.
void putText(std::vector<uint8_t>& out, std::size_t offset, const std::string& text,
             std::size_t width) {
  std::memcpy(out.data() + offset, text.data(), std::min(text.size(), width));
}

void putEnvelope(std::vector<uint8_t>& out, std::size_t offset, const XiEnvelope& env) {
  // Twelve points of 4 bytes fill 48 bytes, so the volume envelope at 162 ends where the panning
  // one starts, at 210.
  for (std::size_t i = 0; i < env.size() && i < 12; ++i) {
    put16le(out.data() + offset + 4 * i, env[i].first);
    put16le(out.data() + offset + 4 * i + 2, env[i].second);
  }
}
}  // namespace

std::vector<uint8_t> buildXiHeader(const XiDesc& d) {
  std::vector<uint8_t> h(298, 0);
  putText(h, 0, d.id, 21);
  putText(h, 21, d.name, 22);
  h[43] = d.marker;
  putText(h, 44, d.tracker, 20);
  put16le(h.data() + 64, d.version);
  std::copy(d.sampleMap.begin(), d.sampleMap.end(), h.begin() + 66);
  putEnvelope(h, 162, d.volEnv);
  putEnvelope(h, 210, d.panEnv);
  h[258] = static_cast<uint8_t>(std::min<std::size_t>(d.volEnv.size(), 12));
  h[259] = static_cast<uint8_t>(std::min<std::size_t>(d.panEnv.size(), 12));
  // The order here is the file order of bytes 260 to 271.
  const uint8_t points[] = {d.volSustain, d.volLoopStart, d.volLoopEnd, d.panSustain,
                            d.panLoopStart, d.panLoopEnd, d.volType, d.panType,
                            d.vibType, d.vibSweep, d.vibDepth, d.vibRate};
  std::copy(std::begin(points), std::end(points), h.begin() + 260);
  put16le(h.data() + 272, d.fadeout);
  // An explicit sampleCount changes only this field, not the samples that buildXi writes.
  put16le(h.data() + 296, d.sampleCount.value_or(static_cast<uint16_t>(d.samples.size())));
  return h;
}

std::vector<uint8_t> buildXiSampleHeader(const XiSampleDesc& s) {
  std::vector<uint8_t> h(40, 0);
  put32le(h.data() + 0, s.length.value_or(static_cast<uint32_t>(s.data.size())));
  put32le(h.data() + 4, s.loopStart);
  put32le(h.data() + 8, s.loopLength);
  h[12] = s.volume;
  h[13] = static_cast<uint8_t>(s.finetune);
  h[14] = s.type;
  h[15] = s.panning;
  h[16] = static_cast<uint8_t>(s.relative);
  putText(h, 18, s.name, 22);
  return h;
}

std::vector<uint8_t> buildXi(const XiDesc& d) {
  std::vector<uint8_t> out = buildXiHeader(d);
  for (const XiSampleDesc& s : d.samples) {
    std::vector<uint8_t> h = buildXiSampleHeader(s);
    out.insert(out.end(), h.begin(), h.end());
  }
  // The data follows after all the headers: two samples of 64 bytes give 298 + 80 + 128 = 506
  // bytes.
  for (const XiSampleDesc& s : d.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

void writeXi(const std::string& path, const XiDesc& desc) { writeFileBytes(path, buildXi(desc)); }

XiSampleDesc xiSample(const std::string& name, std::size_t n, uint8_t seed) {
  XiSampleDesc s;
  s.name = name;
  s.data.resize(n);
  // Values wrap at 256: seed 250 gives 0 at index 6.
  for (std::size_t i = 0; i < n; ++i) s.data[i] = static_cast<uint8_t>(seed + i);
  return s;
}

XiDesc xiInstrument(const std::string& name, std::size_t sampleBytes) {
  XiDesc d;
  d.name = name;
  d.volEnv = {{0, 0}, {4, 64}, {16, 48}, {40, 0}};
  // Index into volEnv: the point {16, 48}, so a held note stays at 48.
  d.volSustain = 2;
  d.volType = 3;  // on, sustain
  d.fadeout = 256;
  XiSampleDesc s = xiSample(name, sampleBytes);
  // With loopStart left at 0 the loop spans the whole sample.
  s.loopLength = static_cast<uint32_t>(sampleBytes);
  s.type = 1;  // forward loop
  d.samples.push_back(s);
  return d;
}

XiDesc xiDrumKit(const std::string& name, std::vector<XiSampleDesc> samples,
                 const std::array<uint8_t, 96>& keys) {
  XiDesc d;
  d.name = name;
  // Entries are not checked against the number of samples.
  d.sampleMap = keys;
  d.samples = std::move(samples);
  return d;
}
