#include "instrument_build.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "envelope.h"
#include "xm/xi_file.h"

namespace {
// SoundFont banks are voiced on players that, like the EMU hardware the format comes from,
// apply 0.4 of the written attenuation (FluidSynth does the same); so do we.
constexpr double kAttenuationScale = 0.4;

double gainOf(int centibels) { return std::pow(10.0, -kAttenuationScale * centibels / 200.0); }

bool sounds(const std::vector<int16_t>& pcm) {
  return std::any_of(pcm.begin(), pcm.end(), [](int16_t x) { return x != 0; });
}

// The two halves of a stereo pair as one mono sample: a centred mono sample plays at 0.707 of
// full level on each side (constant-power pan), so the sum times 0.707 keeps each side's level;
// where that would clip, the whole sample is scaled down instead.
std::vector<int16_t> mixPair(const std::vector<int16_t>& a, double gainA,
                             const std::vector<int16_t>& b, double gainB) {
  std::vector<double> sum(a.size());
  double peak = 0;
  for (std::size_t i = 0; i < a.size(); i++) {
    sum[i] = a[i] * gainA + (i < b.size() ? b[i] * gainB : 0);
    peak = std::max(peak, std::fabs(sum[i]));
  }
  double scale = std::min(std::sqrt(0.5), peak > 0 ? 32767 / peak : 1.0);
  std::vector<int16_t> out(a.size());
  for (std::size_t i = 0; i < a.size(); i++) out[i] = static_cast<int16_t>(std::lround(sum[i] * scale));
  return out;
}

// The key nearest to key that has a zone, or -1.
int nearestMappedKey(const std::array<int, kXiKeys>& keySample, int key) {
  for (int d = 0; d < kXiKeys; d++) {
    if (key - d >= 0 && keySample[key - d] >= 0) return key - d;
    if (key + d < kXiKeys && keySample[key + d] >= 0) return key + d;
  }
  return -1;
}

// How long a drum sound lasts: its data, or for a looped sound its envelope's fall.
double soundSeconds(const SoundFont& bank, const SfZone& zone, const SampleVariant& v) {
  double rate = std::max<uint32_t>(bank.sample(v.sample).rate, 1);
  if (!v.loop) return (v.end - v.start) / rate;
  SfEnvelope e = envelopeOf(zone, 60);
  return std::min(4.0, e.delay + e.attack + e.hold + e.decay * 0.42);
}
}  // namespace

XiSample xiSampleOf(const SoundFont& bank, const SampleVariant& v) {
  XiSample s;
  s.name = bank.sample(v.sample).name;
  uint32_t to = v.loop ? v.loopEnd : v.end;
  s.pcm = bank.pcm(v.sample, v.start, to);
  bool sourceSounds = sounds(s.pcm);
  if (v.partner >= 0) {
    std::vector<int16_t> other = bank.pcm(v.partner, v.start, to);
    sourceSounds = sourceSounds || sounds(other);
    s.pcm = mixPair(s.pcm, gainOf(v.attenuation), other, gainOf(v.partnerAttenuation));
  } else {
    double gain = gainOf(v.attenuation);
    if (gain < 1.0) {
      for (int16_t& x : s.pcm) x = static_cast<int16_t>(std::lround(x * gain));
    }
  }
  if (sourceSounds && !sounds(s.pcm)) {
    throw std::logic_error("the XI sample made from \"" + s.name +
                           "\" came out silent, though the bank's data is not");
  }
  if (v.loop) {
    s.loop = true;
    s.loopStart = v.loopStart - v.start;
    s.loopLength = v.loopEnd - v.loopStart;
  }
  XmPitch p = splitPitch(v.pitch);
  s.relative = p.relative;
  s.finetune = p.finetune;
  s.panning = static_cast<uint8_t>(std::clamp(128 + v.pan * 128 / 500, 0, 255));
  return s;
}

MelodicResult buildMelodic(const SoundFont& bank, const SfPreset& preset, int vel,
                           double tickRate) {
  std::vector<SfZone> zones = bank.zones(preset);
  InstrumentPlan plan = planInstrument(bank, zones, vel, kMaxXiSamples);
  MelodicResult out;
  out.inst.name = preset.name;
  out.droppedSamples = plan.droppedSamples;
  out.droppedKeys = plan.droppedKeys;
  for (const SampleVariant& v : plan.samples) out.inst.samples.push_back(xiSampleOf(bank, v));
  for (int key = 0; key < kXiKeys; key++) {
    int from = nearestMappedKey(plan.keySample, key);
    if (from < 0) continue;
    int s = plan.keySample[from];
    out.inst.keyMap[key] = static_cast<uint8_t>(s);
    if (key + 1 + out.inst.samples[s].relative >= 120) out.unplayableKeys.push_back(key);
  }
  int envKey = nearestMappedKey(plan.keySample, 60);
  if (envKey >= 0) {
    out.inst.envelope = melodicEnvelope(envelopeOf(zones[plan.keyZone[envKey]], 60), tickRate);
  } else {
    out.inst.envelope = melodicEnvelope(SfEnvelope{}, tickRate);
  }
  return out;
}

DrumResult buildDrumKit(const SoundFont& bank, const SfPreset& preset, int vel, double tickRate) {
  std::vector<SfZone> zones = bank.zones(preset);
  DrumResult out;
  out.plan = planDrumKit(bank, zones, vel);
  out.inst.name = preset.name;
  out.inst.keyMap = out.plan.keyMap;
  XiSample none;
  none.name = "(no drum)";
  out.inst.samples.push_back(none);
  double ring = 0.1;
  for (std::size_t i = 0; i < out.plan.sounds.size(); i++) {
    const SampleVariant& v = out.plan.sounds[i];
    out.inst.samples.push_back(xiSampleOf(bank, v));
    int zi = chooseZone(bank, zones, out.plan.soundKeys[i], vel);
    ring = std::max(ring, soundSeconds(bank, zones[zi], v));
  }
  out.inst.envelope = drumEnvelope(std::min(ring, 10.0), tickRate);
  return out;
}
