#include "instrument_build.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "envelope.h"
#include "sample_filter.h"
#include "xm/xi_file.h"

namespace {
// SoundFont banks are voiced on players that, like the EMU hardware the format comes from,
// apply 0.4 of the written attenuation (FluidSynth does the same); so do we.
constexpr double kAttenuationScale = 0.4;

double gainOf(int centibels) { return std::pow(10.0, -kAttenuationScale * centibels / 200.0); }

bool sounds(const std::vector<int16_t>& pcm) {
  return std::any_of(pcm.begin(), pcm.end(), [](int16_t x) { return x != 0; });
}

// The mean square of x.
double power(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0 : sum / x.size();
}

// Adds frames times gain into sum (frames past the end of sum are left out).
void addScaled(std::vector<double>& sum, const std::vector<int16_t>& frames, double gain) {
  for (std::size_t i = 0; i < sum.size() && i < frames.size(); i++) sum[i] += frames[i] * gain;
}

// 16-bit frames of x times scale; where that would clip, the whole sample is scaled down to
// full level instead.
std::vector<int16_t> quantize(const std::vector<double>& x, double scale) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  if (peak * scale > 32767) scale = 32767 / peak;
  std::vector<int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); i++) {
    out[i] = static_cast<int16_t>(std::lround(x[i] * scale));
  }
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

// The longest a looped drum sound rings, and where its envelope counts as silent.
constexpr double kMaxRingSeconds = 4.0;
constexpr double kSilentDb = 42.0;

// The level in dB below full of a held note's volume envelope t seconds after its start.
double heldLevelDb(const SfEnvelope& e, double t) {
  if (t < e.delay) return kSilentDb;
  t -= e.delay;
  if (t < e.attack) return -20 * std::log10(std::max(t / e.attack, 1e-3));
  t -= e.attack + e.hold;
  if (t < 0) return 0;
  return std::min(e.sustainDb, 100 * t / std::max(e.decay, 1e-3));  // 100 dB per decay time
}

// A looped drum sound played out: the kit has one envelope for all its sounds, so each looped
// sound's own envelope (as held) is baked into data that runs through the loop until the
// envelope is silent, or for kMaxRingSeconds; then the sound ends with a short fade.
void bakeDrumDecay(XiSample& s, const SfEnvelope& e, double framesPerSecond) {
  if (!s.loop || s.loopLength == 0) return;
  double sustainDb = std::min(e.sustainDb, kSilentDb);
  double end = std::min(kMaxRingSeconds, e.delay + e.attack + e.hold +
                                             e.decay * sustainDb / 100 + (sustainDb < kSilentDb));
  std::size_t frames = std::max<std::size_t>(s.pcm.size(),
                                             static_cast<std::size_t>(end * framesPerSecond));
  std::size_t fade = static_cast<std::size_t>(0.01 * framesPerSecond);
  std::vector<int16_t> out(frames);
  for (std::size_t i = 0; i < frames; i++) {
    std::size_t from = i < s.pcm.size() ? i : s.loopStart + (i - s.loopStart) % s.loopLength;
    double gain = std::pow(10.0, -heldLevelDb(e, i / framesPerSecond) / 20);
    if (frames - i < fade) gain *= static_cast<double>(frames - i) / fade;
    out[i] = static_cast<int16_t>(std::lround(s.pcm[from] * gain));
  }
  s.pcm = std::move(out);
  s.loop = false;
  s.loopStart = s.loopLength = 0;
}

// The rate at which the drum's frames play at its key (the XI plays key at
// 8363 * 2^((key + relative + finetune / 128 - 48) / 12) frames per second).
double playRate(const XiSample& s, int key) {
  return 8363.0 * std::pow(2.0, (key + s.relative + s.finetune / 128.0 - 48) / 12);
}
}  // namespace

XiSample drumSoundOf(const SoundFont& bank, const std::vector<SfZone>& zones,
                     const SampleVariant& v, int key, int vel) {
  XiSample s = xiSampleOf(bank, v);
  bakeDrumDecay(s, envelopeOf(zones[chooseZone(bank, zones, key, vel)], key), playRate(s, key));
  return s;
}

double drumRingSeconds(const XiSample& s, int key) { return s.pcm.size() / playRate(s, key); }

XiSample xiSampleOf(const SoundFont& bank, const SampleVariant& v) {
  XiSample s;
  s.name = bank.sample(v.sample).name;
  uint32_t to = v.loop ? v.loopEnd : v.end;
  std::vector<int16_t> own = bank.pcm(v.sample, v.start, to);
  bool sourceSounds = sounds(own);
  std::vector<double> data(own.size(), 0.0);
  addScaled(data, own, gainOf(v.attenuation));
  double layersPower = power(data);
  for (const SampleVariant::Layer& layer : v.layers) {
    std::vector<double> one(data.size(), 0.0);
    std::vector<int16_t> other = bank.pcm(layer.sample, v.start, to);
    sourceSounds = sourceSounds || sounds(other);
    addScaled(one, other, gainOf(layer.attenuation));
    layersPower += power(one);
    for (std::size_t i = 0; i < data.size(); i++) data[i] += one[i];
  }
  // The player sums the layers' power (on both sides of a stereo pair, say), so the mix keeps
  // that power: scaled by 0.707 where the layers are alike, hardly at all where they are not.
  // Layers that could not be mixed in add their power too.
  for (const SampleVariant::Layer& layer : v.lostLayers) {
    std::vector<double> one(layer.to - layer.from, 0.0);
    addScaled(one, bank.pcm(layer.sample, layer.from, layer.to), gainOf(layer.attenuation));
    layersPower += power(one);
  }
  double mixPower = power(data);
  double scale = mixPower > 0 ? std::sqrt(layersPower / mixPower) : 1.0;
  uint32_t loopStart = v.loopStart - v.start;
  if (v.filter.on) {
    loopStart = bakeLowPass(data, bank.sample(v.sample).rate, v.filter, v.loop, loopStart);
  }
  s.pcm = quantize(data, scale);
  if (sourceSounds && !sounds(s.pcm)) {
    throw std::logic_error("the XI sample made from \"" + s.name +
                           "\" came out silent, though the bank's data is not");
  }
  if (v.loop) {
    s.loop = true;
    s.loopStart = loopStart;
    s.loopLength = v.loopEnd - v.loopStart;
  }
  XmPitch p = splitPitch(v.pitch);
  s.relative = p.relative;
  s.finetune = p.finetune;
  s.panning = static_cast<uint8_t>(std::clamp(128 + v.pan * 128 / 500, 0, 255));
  return s;
}

XiVibrato vibratoOf(const SfZone& zone, double tickRate) {
  XiVibrato v;
  // Both LFOs of a zone may move its pitch (FluidSynth adds them); the XI has one vibrato, so it
  // takes the deeper: the vibrato LFO, or the modulation LFO that many banks use for it.
  const auto& g = zone.gen;
  bool mod = std::abs(g[kGenModLfoToPitch]) > std::abs(g[kGenVibLfoToPitch]);
  int toPitch = g[mod ? kGenModLfoToPitch : kGenVibLfoToPitch];
  int freq = g[mod ? kGenFreqModLfo : kGenFreqVibLfo];
  int delayTc = g[mod ? kGenDelayModLfo : kGenDelayVibLfo];
  // A tracker's vibrato depth step is 1/64 semitone; its deepest (15) is 23 cents.
  int depth = static_cast<int>(std::lround(std::abs(toPitch) / (100.0 / 64)));
  if (depth == 0) return v;
  v.depth = static_cast<uint8_t>(std::min(depth, 15));
  double hz = 8.176 * std::pow(2.0, std::clamp(freq, -16000, 4500) / 1200.0);
  v.rate = static_cast<uint8_t>(std::clamp<long>(std::lround(hz * 256 / tickRate), 1, 63));
  // The LFO starts after its delay; the tracker's nearest is a sweep up to full depth.
  double delay = std::pow(2.0, std::clamp(delayTc, -12000, 5000) / 1200.0);
  v.sweep = static_cast<uint8_t>(std::clamp<long>(std::lround(delay * tickRate), 0, 255));
  return v;
}

MelodicResult buildMelodic(const SoundFont& bank, const SfPreset& preset, int vel,
                           double tickRate, const Voicing& voicing) {
  std::vector<SfZone> zones = bank.zones(preset);
  InstrumentPlan plan = planInstrument(bank, zones, vel, kMaxXiSamples, voicing.filter);
  MelodicResult out;
  out.inst.name = preset.name;
  out.droppedSamples = plan.droppedSamples;
  out.droppedKeys = plan.droppedKeys;
  out.lostLayerKeys = plan.lostLayerKeys;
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
    const SfZone& middle = zones[plan.keyZone[envKey]];
    out.inst.envelope = melodicEnvelope(envelopeOf(middle, 60), tickRate, voicing.maxFadeout);
    if (voicing.vibrato) out.inst.vibrato = vibratoOf(middle, tickRate);
  } else {
    out.inst.envelope = melodicEnvelope(SfEnvelope{}, tickRate);
  }
  return out;
}

DrumResult buildDrumKit(const SoundFont& bank, const SfPreset& preset, int vel, double tickRate,
                        const Voicing& voicing) {
  std::vector<SfZone> zones = bank.zones(preset);
  DrumResult out;
  out.plan = planDrumKit(bank, zones, vel, voicing.filter);
  out.inst.name = preset.name;
  out.inst.keyMap = out.plan.keyMap;
  XiSample none;
  none.name = "(no drum)";
  out.inst.samples.push_back(none);
  double ring = 0.1;
  for (std::size_t i = 0; i < out.plan.sounds.size(); i++) {
    int key = out.plan.soundKeys[i];
    XiSample s = drumSoundOf(bank, zones, out.plan.sounds[i], key, vel);
    ring = std::max(ring, drumRingSeconds(s, key));
    out.inst.samples.push_back(std::move(s));
  }
  out.inst.envelope = drumEnvelope(std::min(ring, 10.0), tickRate);
  return out;
}
