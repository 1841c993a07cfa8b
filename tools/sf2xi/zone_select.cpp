#include "zone_select.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "envelope.h"
#include "layer_mix.h"
#include "sample_filter.h"
#include "scale_tuning.h"

namespace {
constexpr uint16_t kRightSample = 2;

uint32_t clampFrame(int64_t v, uint32_t hi) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, hi));
}

int velDistance(const SfZone& z, int vel) {
  if (z.coversVel(vel)) return 0;
  return vel < z.velLo ? z.velLo - vel : vel - z.velHi;
}
}  // namespace

int rootKeyOf(const SoundFont& bank, const SfZone& z) {
  int overriding = z.gen[kGenRootKey], original = bank.sample(z.sample).originalPitch;
  return overriding >= 0 && overriding <= 127 ? overriding : original <= 127 ? original : 60;
}

XmPitch splitPitch(double pitch) {
  XmPitch p;
  p.relative = static_cast<int>(std::lround(pitch));
  p.finetune = static_cast<int>(std::lround((pitch - p.relative) * 16)) * 8;
  if (p.finetune > 127) {
    p.relative += 1;
    p.finetune -= 128;
  }
  p.relative = std::clamp(p.relative, -96, 95);
  return p;
}

SampleVariant variantOf(const SoundFont& bank, const SfZone& z, bool keepPan, int key) {
  const SfSample& s = bank.sample(z.sample);
  const auto& g = z.gen;
  // Positions count from the bank sample's start; the zone's offsets move them.
  uint32_t length = s.end - s.start;
  SampleVariant v;
  v.sample = z.sample;
  v.start = clampFrame(g[kGenStartOffset] + 32768LL * g[kGenStartCoarse], length);
  v.end = clampFrame(int64_t(length) + g[kGenEndOffset] + 32768LL * g[kGenEndCoarse], length);
  v.end = std::max(v.end, v.start);
  int64_t loopStart = int64_t(s.loopStart) - s.start + g[kGenLoopStartOffset] +
                      32768LL * g[kGenLoopStartCoarse];
  int64_t loopEnd =
      int64_t(s.loopEnd) - s.start + g[kGenLoopEndOffset] + 32768LL * g[kGenLoopEndCoarse];
  int mode = g[kGenSampleModes] & 3;
  if ((mode == 1 || mode == 3) && loopStart >= v.start && loopEnd <= v.end &&
      loopEnd > loopStart + 1) {
    v.loop = true;
    v.loopStart = static_cast<uint32_t>(loopStart);
    v.loopEnd = static_cast<uint32_t>(loopEnd);
  }
  int root = rootKeyOf(bank, z);
  double cents = g[kGenCoarseTune] * 100.0 + g[kGenFineTune] + s.pitchCorrection;
  double rate = s.rate > 0 ? s.rate : 44100;
  v.pitch = 12.0 * std::log2(rate / 8363.0) + 48 - root + cents / 100.0;
  v.pitch += (key - root) * (g[kGenScaleTuning] / 100.0 - 1.0);
  v.attenuation = g[kGenAttenuation];
  v.pan = keepPan ? std::clamp(g[kGenPan], -500, 500) : 0;
  return v;
}

namespace {
// Whether zone z, sounding with the chosen zone's variant v at key, can be mixed into it: at
// v's pitch (within 0.1 semitone), the other half of v's stereo pair (by the header's link, or
// many banks leave the link at 0, the opposite side with the same length), or a layer of the
// same length and loop. (A bank may layer a stereo pair a fifth above another of the same
// sample: that pair is a layer of its own.)
bool mixable(const SoundFont& bank, const SampleVariant& v, const SfZone& z, int key) {
  const SfSample& s = bank.sample(v.sample);
  const SfSample& o = bank.sample(z.sample);
  SampleVariant ov = variantOf(bank, z, false, key);
  if (std::fabs(ov.pitch - v.pitch) >= 0.1) return false;
  uint16_t sides = SfSample::kSampleLeft | SfSample::kSampleRight;
  if (s.stereo() && o.stereo() && (s.type & sides) != (o.type & sides)) {
    return z.sample == s.link || o.end - o.start == s.end - s.start;
  }
  return ov.end - ov.start == v.end - v.start && ov.loop == v.loop &&
         (!v.loop || (ov.loopStart - ov.start == v.loopStart - v.start &&
                      ov.loopEnd - ov.start == v.loopEnd - v.start));
}

void applyFilter(const SoundFont& bank, const SfZone& z, SampleVariant& v, double sweepSeconds,
                 int key) {
  // The data plays at 8363 * 2^((key + pitch - 48) / 12) frames per second at key: a cutoff
  // at the output is that much lower or higher in the data's own frequencies. The one sample
  // serves every key of the zone, so the filter follows the key from there: it is baked right
  // for the zone's key nearest middle C (a pad's one zone over the whole keyboard, rooted two
  // octaves up, is right where it is played most, not two octaves darker there). A sample of a
  // zone tuned other than 100 cents per key is right at the key it is tuned for.
  int at = z.gen[kGenScaleTuning] == 100 ? std::clamp(60, z.keyLo, z.keyHi) : key;
  double rate = std::max<uint32_t>(bank.sample(v.sample).rate, 1);
  double speed = 8363.0 * std::pow(2.0, (at + v.pitch - 48) / 12) / rate;
  v.filter = zoneFilter(z, at, rate, speed, sweepSeconds);
}
}  // namespace

namespace {
// A layer is rendered into the sample where its pitch is within three octaves of the chosen
// zone's and a one-shot layer lasts at most as long as a mix may.
void markRendered(SampleVariant::Layer& layer, const SampleVariant& lost, const SampleVariant& v,
                  const SfEnvelope& own, const SfEnvelope& chosen, int key) {
  double step = std::pow(2.0, (lost.pitch - v.pitch) / 12);
  if (step < 0.125 || step > 8) return;
  if (!lost.loop && (lost.end - lost.start) / step > kMaxMixFrames / 2) return;
  layer.rendered = true;
  layer.pitch = lost.pitch;
  layer.loop = lost.loop;
  layer.loopStart = lost.loopStart;
  layer.loopEnd = lost.loopEnd;
  layer.envelope = own;
  layer.chosenEnvelope = chosen;
  layer.key = key;
}
}  // namespace

bool SampleVariant::losesLayer() const {
  return std::any_of(lostLayers.begin(), lostLayers.end(),
                     [](const Layer& l) { return !l.rendered; });
}

SampleVariant stereoVariant(const SoundFont& bank, const std::vector<SfZone>& zones, int zi,
                            bool keepPan, int key, int vel, const FilterUse& filter) {
  SampleVariant v = variantOf(bank, zones[zi], keepPan, key);
  if (filter.on) applyFilter(bank, zones[zi], v, filter.sweepSeconds, key);
  double pitch = v.pitch;
  int panSum = std::clamp(zones[zi].gen[kGenPan], -500, 500);
  v.zonePan = panSum;
  for (int i = 0; i < static_cast<int>(zones.size()); i++) {
    const SfZone& z = zones[i];
    if (i == zi || !z.coversKey(key) || !z.coversVel(vel)) continue;
    SampleVariant::Layer layer{z.sample, z.gen[kGenAttenuation]};
    if (!mixable(bank, v, z, key)) {
      SampleVariant lost = variantOf(bank, z, false, key);
      layer.from = lost.start;
      layer.to = lost.loop ? lost.loopEnd : lost.end;
      markRendered(layer, lost, v, envelopeOf(z, key), envelopeOf(zones[zi], key), key);
      v.lostLayers.push_back(layer);
      continue;
    }
    // A mixed layer keeps its own pan and filter for the mix's level.
    SampleVariant own = variantOf(bank, z, false, key);
    if (filter.on) applyFilter(bank, z, own, filter.sweepSeconds, key);
    layer.pan = std::clamp(z.gen[kGenPan], -500, 500);
    layer.filter = own.filter;
    layer.inTune = std::fabs(own.pitch - v.pitch) < 0.01;
    v.layers.push_back(layer);
    // Halves and layers may be tuned a few cents apart: the mix sounds at their mean.
    pitch += own.pitch;
    panSum += std::clamp(z.gen[kGenPan], -500, 500);
  }
  int count = 1 + static_cast<int>(v.layers.size());
  v.pitch = pitch / count;
  if (keepPan) v.pan = panSum / count;
  return v;
}

namespace {
// The note a zone sounds when key is played: the pitch its sample's data holds (as measured,
// else the root key, as the bank says), moved by the zone's scale tuning and tuning.
double soundingNote(const SoundFont& bank, const SfZone& z, int key, const HeldPitch& held) {
  const auto& g = z.gen;
  const SfSample& s = bank.sample(z.sample);
  int root = rootKeyOf(bank, z);
  double cents = g[kGenCoarseTune] * 100.0 + g[kGenFineTune];
  double data = held.measured ? held.note + s.pitchCorrection / 100.0 : root;
  return data + (key - root) * g[kGenScaleTuning] / 100.0 + cents / 100;
}

bool loops(const SfZone& z) {
  int mode = z.gen[kGenSampleModes] & 3;
  return mode == 1 || mode == 3;
}

// How loud a zone sounds as it is played: the level of its sample's opening less the
// attenuation, of which players (as the EMU hardware the format comes from) apply 0.4, and,
// for melodic layers, less its volume envelope over that opening (a layer that decays
// at once to a low sustain is quieter than one that holds, though its data is louder).
double heldLevelDb(const SfZone& z, int key, const HeldPitch& held, bool withEnvelope) {
  double envelopeDb = withEnvelope ? meanHeldLevelDb(envelopeOf(z, key), kOpeningSeconds) : 0;
  return held.levelDb - 0.4 * std::max(0, z.gen[kGenAttenuation]) / 10 - envelopeDb;
}
}  // namespace

int chooseZone(const SoundFont& bank, const std::vector<SfZone>& zones, int key, int vel,
               SamplePitches* pitches) {
  // The zones nearest in velocity, a left or mono sample before a right one.
  std::vector<int> tied;
  std::pair<int, int> nearest;
  for (int i = 0; i < static_cast<int>(zones.size()); i++) {
    const SfZone& z = zones[i];
    if (!z.coversKey(key)) continue;
    bool right = bank.sample(z.sample).type & kRightSample;
    std::pair<int, int> how{velDistance(z, vel), right ? 1 : 0};
    if (tied.empty() || how < nearest) tied.clear();
    if (tied.empty() || how == nearest) {
      nearest = how;
      tied.push_back(i);
    }
  }
  if (tied.size() <= 1) return tied.empty() ? -1 : tied[0];
  // Layers: with pitches, the one that sounds the key itself as its data measures (banks root
  // samples far from what they hold, and tune a layer a fifth up just like the one that plays
  // the key), then the lowest, then the louder. Without (a drum sound has no key to sound), the
  // one the bank's tuning says sounds lowest, then the least attenuated.
  auto rank = [&](int i) {
    const SfZone& z = zones[i];
    HeldPitch held = pitches ? pitches->of(z.sample, loops(z)) : HeldPitch{};
    long sounds = std::lround(soundingNote(bank, z, key, held));
    return std::make_tuple(pitches && sounds != key, sounds, -heldLevelDb(z, key, held, pitches != nullptr));
  };
  int best = tied[0];
  auto bestRank = rank(best);
  for (std::size_t i = 1; i < tied.size(); i++) {
    auto r = rank(tied[i]);
    if (r < bestRank) {
      best = tied[i];
      bestRank = r;
    }
  }
  return best;
}

InstrumentPlan planInstrument(const SoundFont& bank, const std::vector<SfZone>& zones, int vel,
                              int maxSamples, const FilterUse& filter) {
  InstrumentPlan plan;
  plan.keySample.fill(-1);
  plan.keyZone.fill(-1);
  SamplePitches pitches(bank);
  for (int key = 0; key < kXiKeys; key++) {
    plan.keyZone[key] = chooseZone(bank, zones, key, vel, &pitches);
  }
  std::array<int, kXiKeys> tuned = tunedKeys(zones, plan.keyZone, maxSamples);
  for (int key = 0; key < kXiKeys; key++) {
    int zi = plan.keyZone[key];
    if (zi < 0) continue;
    SampleVariant v = stereoVariant(bank, zones, zi, false, tuned[key], vel, filter);
    if (v.losesLayer()) plan.lostLayerKeys.push_back(key);
    auto found = std::find(plan.samples.begin(), plan.samples.end(), v);
    if (found == plan.samples.end()) found = plan.samples.insert(plan.samples.end(), v);
    plan.keySample[key] = static_cast<int>(found - plan.samples.begin());
    plan.keyZone[key] = zi;
  }
  limitSamples(plan, maxSamples);
  return plan;
}

void limitSamples(InstrumentPlan& plan, int maxSamples) {
  while (static_cast<int>(plan.samples.size()) > maxSamples) {
    std::vector<int> keys(plan.samples.size(), 0);
    for (int s : plan.keySample) {
      if (s >= 0) keys[s]++;
    }
    int drop = static_cast<int>(std::min_element(keys.begin(), keys.end()) - keys.begin());
    std::array<int, kXiKeys> sample = plan.keySample, zone = plan.keyZone;
    plan.droppedSamples++;
    for (int key = 0; key < kXiKeys; key++) {
      if (plan.keySample[key] != drop) continue;
      plan.droppedKeys.push_back(key);
      for (int d = 1; d < kXiKeys; d++) {
        int from = -1;
        if (key - d >= 0 && plan.keySample[key - d] >= 0 && plan.keySample[key - d] != drop) {
          from = key - d;
        } else if (key + d < kXiKeys && plan.keySample[key + d] >= 0 &&
                   plan.keySample[key + d] != drop) {
          from = key + d;
        }
        if (from >= 0) {
          sample[key] = plan.keySample[from];
          zone[key] = plan.keyZone[from];
          break;
        }
      }
    }
    for (int& s : sample) {
      if (s > drop) s--;
    }
    plan.samples.erase(plan.samples.begin() + drop);
    plan.keySample = sample;
    plan.keyZone = zone;
  }
  std::sort(plan.droppedKeys.begin(), plan.droppedKeys.end());
  plan.droppedKeys.erase(std::unique(plan.droppedKeys.begin(), plan.droppedKeys.end()),
                         plan.droppedKeys.end());
}
