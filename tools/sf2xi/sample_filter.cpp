#include "sample_filter.h"

#include <algorithm>
#include <cmath>

#include "content_rate.h"

namespace {
constexpr int kGenModEnvToFilterFc = 11;
constexpr int kGenDelayModEnv = 25, kGenAttackModEnv = 26, kGenHoldModEnv = 27;
constexpr int kGenDecayModEnv = 28, kGenSustainModEnv = 29;
constexpr int kGenKeyToModEnvHold = 31, kGenKeyToModEnvDecay = 32;

double seconds(int timecents) {
  return std::pow(2.0, std::clamp(timecents, -12000, 8000) / 1200.0);
}

const double kNoResonanceQ = std::pow(10.0, -3.01 / 20);

// While the cutoff moves, the filter is tuned anew every kRetune frames (FluidSynth does so
// every 64 frames of its output).
constexpr std::size_t kRetune = 16;

// A filter envelope counts as settled once its decay has less than this left to go.
constexpr double kSettledCents = 50;

// A biquad low-pass as FluidSynth computes it (the audio EQ cookbook's, with the passband gain
// reduced by half the resonance peak in dB).
struct Biquad {
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  // New coefficients; the state carries on.
  void tune(double rate, double hz, double q) {
    double w = 2 * M_PI * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    // FluidSynth filters every voice, so its gain at no resonance (Q 0.708) is every voice's
    // and not the filter's: only resonance takes gain off.
    double a0 = 1 + alpha, gain = std::sqrt(kNoResonanceQ / q);
    b1 = (1 - c) / a0 * gain;
    b0 = b2 = b1 / 2;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  double step(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};
}  // namespace

double BakedFilter::level(double frame) const {
  if (rest >= 0 && frame >= settle) return rest;
  double t = std::min(frame, settle) - delay;
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  t -= attack + hold;
  if (t <= 0) return 1;
  return std::max(sustain, 1 - t / decay);
}

double BakedFilter::hzAt(double frame) const {
  double c = cents;
  if (depthCents != 0) c += depthCents * level(frame);
  return std::min(maxHz, 8.176 * std::pow(2.0, std::clamp(c, 1500.0, 13500.0) / 1200) / speed);
}

namespace {
// Whether the cutoff comes below the highest the data carries while the note sounds, from 5 ms
// on (an attack from level 0 as short as that is not heard; a piano's decay that would take
// the cutoff down only after 20 s is not either).
bool comesIntoBand(const BakedFilter& f, double framesPerSecond) {
  double step = 0.005 * framesPerSecond;
  for (double t = step;; t += step) {
    if (f.hzAt(t) < f.maxHz) return true;
    if (t >= f.settle) return false;
  }
}

// One filter for the whole note: the cutoff at the envelope's mean level over its first
// `frames` of the data.
void holdMeanLevel(BakedFilter& f, double frames) {
  constexpr int kSteps = 200;
  f.settle = frames;
  double sum = 0;
  for (int i = 0; i < kSteps; i++) sum += f.level((i + 0.5) * frames / kSteps);
  f.cents += f.depthCents * sum / kSteps;
  f.depthCents = 0;
  f.settle = 0;
}

// How long of a note one static filter stands for.
constexpr double kStaticFilterSeconds = 0.3;
}  // namespace

BakedFilter zoneFilter(const SfZone& zone, int key, double rate, double speed,
                       double sweepSeconds) {
  const auto& g = zone.gen;
  BakedFilter f;
  if (!std::isfinite(speed) || speed <= 0) return f;  // only a damaged bank's tuning gets here
  f.cents = g[kGenFilterFc];
  f.speed = speed;
  f.q = std::pow(10.0, (std::clamp(g[kGenFilterQ] / 10.0, 0.0, 96.0) - 3.01) / 20);
  f.maxHz = 0.45 * rate;
  f.depthCents = g[kGenModEnvToFilterFc];
  if (f.depthCents != 0) {
    double frames = rate * speed;  // per second of the note
    f.delay = seconds(g[kGenDelayModEnv]) * frames;
    f.attack = seconds(g[kGenAttackModEnv]) * frames;
    f.hold = seconds(g[kGenHoldModEnv] + (60 - key) * g[kGenKeyToModEnvHold]) * frames;
    f.decay = seconds(g[kGenDecayModEnv] + (60 - key) * g[kGenKeyToModEnvDecay]) * frames;
    f.sustain = 1 - std::clamp(g[kGenSustainModEnv], 0, 1000) / 1000.0;
    // Settled once the decay has less than kSettledCents left to go.
    double left = std::min(1 - f.sustain, kSettledCents / std::fabs(f.depthCents));
    double sweep = std::clamp(sweepSeconds, 0.0, kMaxSweepSeconds);
    f.settle = std::min({sweep * frames, kMaxSweepFrames,
                         f.delay + f.attack + f.hold + f.decay * (1 - f.sustain - left)});
    if (sweep == 0) holdMeanLevel(f, std::min(kStaticFilterSeconds * frames, kMaxSweepFrames));
  }
  // A resonant filter counts even where its cutoff is above what the data carries: FluidSynth
  // then filters at 0.45 of its rate, and the resonance takes its gain off all the same (a
  // closed hi-hat of 10 dB resonance plays 5 dB softer than without).
  f.on = comesIntoBand(f, rate * speed) || f.q > kNoResonanceQ * 1.001;
  return f.on ? f : BakedFilter{};  // no filter is the same for every zone
}

namespace {
// The data's band for a sweep ends where less than this of its power lies above.
constexpr double kBandDb = 40;
// A cutoff this close to where it comes to rest is not heard apart from it (measured on 31
// songs with three banks: following the sweep closer made the sets larger and the renders no
// closer to FluidSynth's).
constexpr double kHeardCents = 200;

// The data as a note plays it, at least this long: a short loop repeated.
constexpr std::size_t kPlayedFrames = 8192;
std::vector<double> played(const std::vector<double>& x, bool loop, uint32_t loopStart) {
  std::vector<double> out = x;
  if (!loop || loopStart >= x.size()) return out;
  while (out.size() < kPlayedFrames) out.insert(out.end(), x.begin() + loopStart, x.end());
  return out;
}
}  // namespace

BakedFilter heardSweep(const BakedFilter& given, const std::vector<double>& x, double rate,
                       bool loop, uint32_t loopStart) {
  BakedFilter f = given;
  if (f.depthCents == 0 || f.settle <= 0) return f;
  // A cutoff an octave above the band's end takes at most 0.3 dB off the band.
  double bandHz = 2 * contentEdge(played(x, loop, loopStart), kBandDb) * rate / 2;
  auto heard = [&](double frame) { return std::min(f.hzAt(frame), bandHz); };
  double rest = heard(f.settle), last = 0;
  for (double t = 0; t < f.settle; t += kRetune) {
    if (std::fabs(1200 * std::log2(heard(t) / rest)) > kHeardCents) last = t + kRetune;
  }
  if (last > 0) {
    // Followed while heard, then straight to where it rests.
    f.rest = f.level(f.settle);
    f.settle = std::min(f.settle, last);
    return f;
  }
  // Never heard to move: one filter where the envelope comes to rest.
  f.cents += f.depthCents * f.level(f.settle);
  f.depthCents = 0;
  f.settle = 0;
  return f;
}

uint32_t bakeLowPass(std::vector<double>& x, double rate, const BakedFilter& given, bool loop,
                     uint32_t loopStart) {
  const BakedFilter f = heardSweep(given, x, rate, loop, loopStart);
  bool looped = loop && loopStart < x.size();
  std::size_t body = looped ? x.size() - loopStart : 0;
  // While the cutoff moves the attack plays on through the loop: unroll it until the loop can
  // start where the cutoff has settled.
  std::vector<double> in = x;
  while (looped && in.size() - body < f.settle) {
    in.insert(in.end(), x.begin() + loopStart, x.end());
  }
  Biquad b;
  x.resize(in.size());
  for (std::size_t i = 0; i < in.size(); i++) {
    if (i % kRetune == 0 && (i == 0 || i < f.settle + kRetune)) b.tune(rate, f.hzAt(i), f.q);
    x[i] = b.step(in[i]);
  }
  if (!looped) return loopStart;
  // Go round the loop until a quarter second has passed, then take the next round.
  std::size_t start = in.size() - body;
  std::size_t rounds = 1 + static_cast<std::size_t>(rate / 4) / body;
  for (std::size_t r = 0; r < rounds; r++) {
    for (std::size_t i = start; i < in.size(); i++) b.step(in[i]);
  }
  for (std::size_t i = start; i < in.size(); i++) x[i] = b.step(in[i]);
  return static_cast<uint32_t>(start);
}
