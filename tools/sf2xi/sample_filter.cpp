#include "sample_filter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kGenModEnvToFilterFc = 11;
constexpr int kGenDelayModEnv = 25, kGenAttackModEnv = 26, kGenHoldModEnv = 27;
constexpr int kGenDecayModEnv = 28, kGenSustainModEnv = 29;

double seconds(int timecents) {
  return std::pow(2.0, std::clamp(timecents, -12000, 8000) / 1200.0);
}

// The modulation envelope's mean level (0 to 1) over the first `length` seconds of a held
// note: delay, a linear attack, hold, then a linear decay to the sustain level.
double meanModEnv(const SfZone& zone, double length) {
  const auto& g = zone.gen;
  double delay = seconds(g[kGenDelayModEnv]), attack = seconds(g[kGenAttackModEnv]);
  double hold = seconds(g[kGenHoldModEnv]), decay = seconds(g[kGenDecayModEnv]);
  double sustain = 1 - std::clamp(g[kGenSustainModEnv], 0, 1000) / 1000.0;
  constexpr int kSteps = 200;
  double sum = 0;
  for (int i = 0; i < kSteps; i++) {
    double t = (i + 0.5) * length / kSteps - delay;
    double level = t < 0 ? 0 : t < attack ? t / attack : 1;
    t -= attack + hold;
    if (t > 0) level = std::max(sustain, 1 - t / decay);
    sum += level;
  }
  return sum / kSteps;
}

const double kNoResonanceQ = std::pow(10.0, -3.01 / 20);

// A biquad low-pass as FluidSynth computes it (the audio EQ cookbook's, with the passband gain
// reduced by half the resonance peak in dB).
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  Biquad(double rate, double hz, double q) {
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

LowPass zoneLowPass(const SfZone& zone, double length) {
  const auto& g = zone.gen;
  double cents = g[kGenFilterFc] + g[kGenModEnvToFilterFc] * meanModEnv(zone, length);
  cents = std::clamp(cents, 1500.0, 13500.0);
  double qDb = std::clamp(g[kGenFilterQ] / 10.0, 0.0, 96.0) - 3.01;
  return LowPass{8.176 * std::pow(2.0, cents / 1200), std::pow(10.0, qDb / 20)};
}

void bakeLowPass(std::vector<double>& x, double rate, double hz, double q, bool loop,
                 uint32_t loopStart) {
  Biquad f(rate, hz, q);
  std::vector<double> in = x;
  for (std::size_t i = 0; i < x.size(); i++) x[i] = f.step(in[i]);
  if (!loop || loopStart >= x.size()) return;
  // Go round the loop until a quarter second has passed, then take the next round.
  std::size_t body = x.size() - loopStart;
  std::size_t rounds = 1 + static_cast<std::size_t>(rate / 4) / body;
  for (std::size_t r = 0; r < rounds; r++) {
    for (std::size_t i = loopStart; i < x.size(); i++) f.step(in[i]);
  }
  for (std::size_t i = loopStart; i < x.size(); i++) x[i] = f.step(in[i]);
}
