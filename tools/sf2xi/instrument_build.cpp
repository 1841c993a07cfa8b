#include "instrument_build.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "content_rate.h"
#include "envelope.h"
#include "kit_sounds.h"
#include "layer_mix.h"
#include "sample_filter.h"
#include "sample_tail.h"
#include "xm/xi_file.h"
#include "rounding.h"

namespace {
// SoundFont banks are voiced on players that, like the EMU hardware the format comes from,
// apply 0.4 of the written attenuation (FluidSynth does the same); so do we.
constexpr double kAttenuationScale = 0.4;

// A mix of layers loops over a common period of at most kMaxMixLoopSeconds, else over at least
// kMinMixLoopSeconds with a crossfade of kMixFadeSeconds.
constexpr double kMaxMixLoopSeconds = 4, kMinMixLoopSeconds = 0.5, kMixFadeSeconds = 0.05;

// The gain of a zone's attenuation at velocity vel. FluidSynth adds what the velocity takes off
// (its default modulator: 400 log10(127 / vel) cB) to 0.4 of the bank's attenuation and clips
// the sum at 0, so a negative attenuation makes a zone louder as far as that reaches.
double gainOf(int centibels, int vel) {
  double velocityCb = 400 * std::log10(127.0 / std::clamp(vel, 1, 127));
  return std::pow(10.0, -std::max(kAttenuationScale * centibels, -velocityCb) / 200);
}

bool sounds(const std::vector<int16_t>& pcm) {
  return std::any_of(pcm.begin(), pcm.end(), [](int16_t x) { return x != 0; });
}

// The mean square of x (of its first n frames when n is given).
double power(const std::vector<double>& x, std::size_t n = SIZE_MAX) {
  n = std::min(n, x.size());
  double sum = 0;
  for (std::size_t i = 0; i < n; i++) sum += x[i] * x[i];
  return n == 0 ? 0 : sum / n;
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
    out[i] = static_cast<int16_t>(roundedLong(x[i] * scale));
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

// The longest a looped drum sound rings (until its envelope is kSilentDb down).
constexpr double kMaxRingSeconds = 4.0;


// The kit has one envelope for all its sounds, so each sound's own envelope (as held) is baked
// into its data. A looped sound is played out: the data runs through the loop until the
// envelope is silent, or for kMaxRingSeconds, and ends with a short fade; a one-shot keeps its
// length unless its envelope falls silent before, where it then ends with that fade; one whose
// envelope does not shape it (the default millisecond of delay and attack, no decay within its
// length) is left as it is.
void bakeDrumDecay(XiSample& s, const SfEnvelope& e, double framesPerSecond) {
  bool looped = s.loop && s.loopLength > 0;
  if (!looped && e.delay + e.attack < 0.003 &&
      heldLevelDb(e, s.pcm.size() / framesPerSecond) < 0.1) {
    return;
  }
  double sustainDb = std::min(e.sustainDb, kSilentDb);
  double end = std::min(kMaxRingSeconds, e.delay + e.attack + e.hold +
                                             e.decay * sustainDb / 100 + (sustainDb < kSilentDb));
  auto endFrame = static_cast<std::size_t>(end * framesPerSecond);
  std::size_t frames = looped                    ? std::max(s.pcm.size(), endFrame)
                       : sustainDb >= kSilentDb ? std::min(s.pcm.size(), endFrame)
                                                : s.pcm.size();
  if (frames == 0) return;
  std::size_t fade = static_cast<std::size_t>(0.01 * framesPerSecond);
  std::vector<int16_t> out(frames);
  bool atSustain = false;  // from there on the envelope's gain stays
  double sustainGain = 0;
  for (std::size_t i = 0; i < frames; i++) {
    std::size_t from = i < s.pcm.size() ? i : s.loopStart + (i - s.loopStart) % s.loopLength;
    double gain = sustainGain;
    if (!atSustain) {
      gain = std::pow(10.0, -heldLevelDb(e, i / framesPerSecond) / 20);
      atSustain = heldAtSustain(e, i / framesPerSecond);
      sustainGain = gain;
    }
    if (frames - i < fade && (looped || frames < s.pcm.size())) {
      gain *= static_cast<double>(frames - i) / fade;
    }
    out[i] = static_cast<int16_t>(roundedLong(s.pcm[from] * gain));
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

SfEnvelope drumEnvelopeOf(const SoundFont& bank, const std::vector<SfZone>& zones, int key,
                          int vel) {
  return envelopeOf(zones[chooseZone(bank, zones, key, vel)], key);
}

XiSample drumSoundOf(const SoundFont& bank, const SampleVariant& v, const SfEnvelope& envelope,
                     int key, int vel, double headroomDb) {
  XiSample s = xiSampleOf(bank, v, headroomDb, vel);
  bakeDrumDecay(s, envelope, playRate(s, key));
  endWhereUnheard(s, playRate(s, key));
  return s;
}

double drumRingSeconds(const XiSample& s, int key) { return s.pcm.size() / playRate(s, key); }

namespace {
// FluidSynth's pan law: the gain of a voice panned c (-500 left to 500 right) on the given side.
double panGain(int c, bool left) {
  return std::sin((500 + std::clamp(left ? -c : c, -500, 500)) / 1000.0 * M_PI / 2);
}

// One zone of a mix as the player sounds it: at its gain and pan, through its own filter.
struct Voice {
  std::vector<double> frames;
  int pan;
  bool inTune;
};

// The power over the first `frames` frames that the voices give on both sides together: the
// sum's own on one side for voices in tune, and the sum of their powers for the halves of a
// stereo pair; voices a few cents apart drift in and out of phase, so over a note their
// powers add.
double bothSidesPower(const std::vector<Voice>& voices, std::size_t frames) {
  std::vector<double> left(frames, 0.0), right(frames, 0.0);
  double detuned = 0;
  for (const Voice& v : voices) {
    if (!v.inTune) {
      detuned += power(v.frames, frames);
      continue;
    }
    double l = panGain(v.pan, true), r = panGain(v.pan, false);
    for (std::size_t i = 0; i < frames; i++) {
      left[i] += v.frames[i] * l;
      right[i] += v.frames[i] * r;
    }
  }
  return power(left) + power(right) + detuned;
}

// The variant's data (own and mixed layers, from its start) with the layers it renders, played
// at the key they were chosen at: empty when it renders none or they cannot be mixed.
LayerMix renderedLayers(const SoundFont& bank, const SampleVariant& v,
                        const std::vector<double>& data, int vel) {
  std::vector<MixVoice> voices;
  MixVoice own{data, v.loop, v.loopStart - v.start, v.loopEnd - v.start, 1, {}};
  voices.push_back(std::move(own));
  double framesPerSecond = 0;
  for (const SampleVariant::Layer& layer : v.lostLayers) {
    if (!layer.rendered) continue;
    framesPerSecond = 8363.0 * std::pow(2.0, (layer.key + v.pitch - 48) / 12);
    MixVoice m;
    std::vector<int16_t> pcm = bank.pcm(layer.sample, layer.from, layer.to);
    m.frames.assign(pcm.size(), 0.0);
    addScaled(m.frames, pcm, gainOf(layer.attenuation, vel));
    m.loop = layer.loop;
    m.loopStart = layer.loopStart - layer.from;
    m.loopEnd = layer.loopEnd - layer.from;
    m.step = std::pow(2.0, (layer.pitch - v.pitch) / 12);
    // Its own envelope against the chosen zone's, which the instrument plays the mix with (at
    // most 12 dB above where the chosen one is still rising).
    // Once both envelopes hold at their sustain the gain stays what it is there.
    m.gain = [layer, framesPerSecond, restFrom = SIZE_MAX, rest = 0.0](std::size_t frame) mutable {
      if (frame >= restFrom) return rest;
      double t = frame / framesPerSecond;
      double db = heldLevelDb(layer.chosenEnvelope, t) - heldLevelDb(layer.envelope, t);
      double gain = std::min(std::pow(10.0, db / 20), 4.0);
      if (heldAtSustain(layer.chosenEnvelope, t) && heldAtSustain(layer.envelope, t)) {
        restFrom = frame;
        rest = gain;
      }
      return gain;
    };
    voices.push_back(std::move(m));
  }
  if (voices.size() == 1) return {};
  auto frames = [framesPerSecond](double seconds) {
    return static_cast<std::size_t>(seconds * framesPerSecond);
  };
  return mixLayers(voices, frames(kMinMixLoopSeconds),
                   std::min(frames(kMaxMixLoopSeconds), kMaxMixFrames / 2), frames(kMixFadeSeconds));
}

// x through filter f where it is on (x as it is otherwise).
std::vector<double> filtered(std::vector<double> x, double rate, const BakedFilter& f, bool loop,
                             uint32_t loopStart) {
  if (f.on) bakeLowPass(x, rate, f, loop, loopStart);
  return x;
}
}  // namespace

XiSample xiSampleOf(const SoundFont& bank, const SampleVariant& v, double headroomDb, int vel) {
  XiSample s;
  s.name = bank.sample(v.sample).name;
  uint32_t to = v.loop ? v.loopEnd : v.end;
  double rate = bank.sample(v.sample).rate;
  uint32_t loopStart = v.loopStart - v.start;
  std::vector<int16_t> own = bank.pcm(v.sample, v.start, to);
  bool sourceSounds = sounds(own);
  std::vector<double> data(own.size(), 0.0);
  addScaled(data, own, gainOf(v.attenuation, vel));
  // The mix is filtered with the chosen zone's filter; its level is that of the layers as the
  // player sounds them, each through its own filter at its own pan.
  std::vector<Voice> voices;
  if (!v.layers.empty()) {
    voices.push_back({filtered(data, rate, v.filter, v.loop, loopStart), v.zonePan, true});
  }
  for (const SampleVariant::Layer& layer : v.layers) {
    std::vector<double> one(data.size(), 0.0);
    std::vector<int16_t> other = bank.pcm(layer.sample, v.start, to);
    sourceSounds = sourceSounds || sounds(other);
    addScaled(one, other, gainOf(layer.attenuation, vel));
    for (std::size_t i = 0; i < data.size(); i++) data[i] += one[i];
    voices.push_back({filtered(std::move(one), rate, layer.filter, v.loop, loopStart), layer.pan,
                      layer.inTune});
  }
  // Layers of another length, loop or pitch are rendered in, with a loop of the mix's own.
  bool loop = v.loop;
  uint32_t loopLength = v.loopEnd - v.loopStart;
  LayerMix mix = renderedLayers(bank, v, data, vel);
  if (!mix.data.empty()) {
    // The level is counted as for layers left out: the chosen zone's, and each layer's added.
    if (voices.empty()) voices.push_back({filtered(data, rate, v.filter, v.loop, loopStart), v.zonePan, true});
    data = std::move(mix.data);
    loop = mix.loop;
    loopStart = static_cast<uint32_t>(mix.loopStart);
    loopLength = static_cast<uint32_t>(mix.loopLength);
  }
  if (v.filter.on) loopStart = bakeLowPass(data, rate, v.filter, loop, loopStart);
  // Levels are compared over a note's first second (a decaying sample's tail would make it
  // seem quieter than it sounds beside a steady layer).
  auto frames = std::min(data.size(), static_cast<std::size_t>(std::max(rate, 1.0)));
  for (const Voice& voice : voices) frames = std::min(frames, voice.frames.size());
  double mixPower = power(data, frames);
  double layersPower = voices.empty() ? mixPower : bothSidesPower(voices, frames);
  // Layers that could not be mixed in add their power too.
  for (const SampleVariant::Layer& layer : v.lostLayers) {
    std::vector<double> one(layer.to - layer.from, 0.0);
    addScaled(one, bank.pcm(layer.sample, layer.from, layer.to), gainOf(layer.attenuation, vel));
    layersPower += power(one, std::max<uint32_t>(bank.sample(layer.sample).rate, 1));
  }
  double scale = mixPower > 0 ? std::sqrt(layersPower / mixPower) : 1.0;
  s.pcm = quantize(data, scale * std::pow(10.0, -headroomDb / 20));
  if (sourceSounds && !sounds(s.pcm)) {
    throw std::logic_error("the XI sample made from \"" + s.name +
                           "\" came out silent, though the bank's data is not");
  }
  if (loop) {
    s.loop = true;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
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

MelodicDraft draftMelodic(const SoundFont& bank, const SfPreset& preset, int vel,
                          double tickRate, const Voicing& voicing) {
  std::vector<SfZone> zones = bank.zones(preset, vel);
  MelodicDraft d;
  d.plan = planInstrument(bank, zones, vel, kMaxXiSamples, voicing.filterUse());
  const InstrumentPlan& plan = d.plan;
  MelodicResult& out = d.out;
  out.inst.name = preset.name;
  out.controllerModulators = controllerModulators(zones);
  out.droppedSamples = plan.droppedSamples;
  out.droppedKeys = plan.droppedKeys;
  out.lostLayerKeys = plan.lostLayerKeys;
  out.inst.samples.resize(plan.samples.size());
  for (int key = 0; key < kXiKeys; key++) {
    int from = nearestMappedKey(plan.keySample, key);
    if (from < 0) continue;
    out.inst.keyMap[key] = static_cast<uint8_t>(plan.keySample[from]);
  }
  KeySet covered{};
  for (int key = 0; key < kXiKeys; key++) covered[key] = plan.keySample[key] >= 0;
  for (std::size_t i = 0; i < plan.samples.size(); i++) {
    d.lowest.push_back(lowestKeyOf(out.inst.keyMap, covered, i));
  }
  int envKey = nearestMappedKey(plan.keySample, 60);
  if (envKey >= 0) {
    const SfZone& middle = zones[plan.keyZone[envKey]];
    out.inst.envelope = melodicEnvelope(envelopeOf(middle, 60), tickRate, voicing.maxFadeout);
    if (voicing.vibrato) out.inst.vibrato = vibratoOf(middle, tickRate);
  } else {
    out.inst.envelope = melodicEnvelope(SfEnvelope{}, tickRate);
  }
  return d;
}

void buildMelodicSample(const SoundFont& bank, MelodicDraft& d, std::size_t i, int vel,
                        const Voicing& voicing) {
  XiSample& s = d.out.inst.samples[i];
  s = xiSampleOf(bank, d.plan.samples[i], voicing.headroomDb, vel);
  if (voicing.contentRate) applyRate(s, chooseRate(s, contentEdge(s.pcm), d.lowest[i]));
}

MelodicResult finishMelodic(MelodicDraft&& d) {
  MelodicResult out = std::move(d.out);
  for (int key = 0; key < kXiKeys; key++) {
    if (nearestMappedKey(d.plan.keySample, key) < 0) continue;
    if (key + 1 + out.inst.samples[out.inst.keyMap[key]].relative >= 120) {
      out.unplayableKeys.push_back(key);
    }
  }
  return out;
}

MelodicResult buildMelodic(const SoundFont& bank, const SfPreset& preset, int vel,
                           double tickRate, const Voicing& voicing) {
  MelodicDraft d = draftMelodic(bank, preset, vel, tickRate, voicing);
  for (std::size_t i = 0; i < d.plan.samples.size(); i++) {
    buildMelodicSample(bank, d, i, vel, voicing);
  }
  return finishMelodic(std::move(d));
}

double sampleCost(const SoundFont& bank, const SampleVariant& v) {
  double rate = std::max<uint32_t>(bank.sample(v.sample).rate, 1);
  double frames = static_cast<double>((v.loop ? v.loopEnd : v.end) - v.start);
  // A loop is filtered round and round for a quarter second, an attack unrolled as far as the
  // filter sweeps, and a mix of layers rendered over up to kMaxMixLoopSeconds.
  if (v.loop) frames += rate / 4;
  if (v.filter.on && v.filter.depthCents != 0) frames = std::max(frames, v.filter.settle);
  if (std::any_of(v.lostLayers.begin(), v.lostLayers.end(),
                  [](const SampleVariant::Layer& l) { return l.rendered; })) {
    frames = std::max(frames, kMaxMixLoopSeconds * rate);
  }
  return frames * static_cast<double>(1 + v.layers.size() + v.lostLayers.size());
}

DrumResult drumKitOf(const std::string& name, DrumPlan plan,
                     const std::vector<std::size_t>& entries, const KitSounds& sounds,
                     double tickRate) {
  DrumResult out;
  out.plan = std::move(plan);
  out.inst.name = name;
  out.inst.keyMap = out.plan.keyMap;
  XiSample none;
  none.name = "(no drum)";
  out.inst.samples.push_back(none);
  for (std::size_t entry : entries) out.inst.samples.push_back(sounds.stored(entry));
  out.inst.envelope = drumKitEnvelope(entries, sounds, tickRate);
  return out;
}

VolEnvelope drumKitEnvelope(const std::vector<std::size_t>& entries, const KitSounds& sounds,
                            double tickRate) {
  double ring = 0.1;
  for (std::size_t entry : entries) ring = std::max(ring, sounds.ringSeconds(entry));
  return drumEnvelope(std::min(ring, 10.0), tickRate);
}

DrumResult buildDrumKit(const SoundFont& bank, const SfPreset& preset, int vel, double tickRate,
                        const Voicing& voicing) {
  std::vector<SfZone> zones = bank.zones(preset, vel);
  DrumPlan plan = planDrumKit(bank, zones, vel, voicing.filterUse());
  KitSounds sounds(vel, voicing);
  std::vector<std::size_t> entries = enterKitSounds(
      plan.sounds, plan.soundKeys, kitSoundUses(bank, zones, vel, plan.soundKeys, plan.keyMap),
      sounds);
  sounds.buildAll(bank);
  return drumKitOf(preset.name, std::move(plan), entries, sounds, tickRate);
}
