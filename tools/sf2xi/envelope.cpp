#include "envelope.h"

#include <algorithm>
#include <cmath>

namespace {
double seconds(int timecents) {
  return std::pow(2.0, std::clamp(timecents, -12000, 8000) / 1200.0);
}

// Appends a point at least one tick after the previous one.
void addPoint(VolEnvelope& env, double tick, double value) {
  long t = std::lround(tick);
  if (!env.points.empty() && env.points.back().tick == 0xFFFF) return;
  if (!env.points.empty()) t = std::max<long>(t, env.points.back().tick + 1);
  t = std::min<long>(t, 0xFFFF);
  env.points.push_back(
      {static_cast<uint16_t>(t), static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 64L))});
}

double level(double db) { return 64.0 * std::pow(10.0, -db / 20.0); }
}  // namespace

SfEnvelope envelopeOf(const SfZone& z, int key) {
  const auto& g = z.gen;
  SfEnvelope e;
  e.delay = seconds(g[kGenDelayVolEnv]);
  e.attack = seconds(g[kGenAttackVolEnv]);
  e.hold = seconds(g[kGenHoldVolEnv] + g[kGenKeyToVolEnvHold] * (60 - key));
  e.decay = seconds(g[kGenDecayVolEnv] + g[kGenKeyToVolEnvDecay] * (60 - key));
  e.release = seconds(g[kGenReleaseVolEnv]);
  e.sustainDb = std::clamp(g[kGenSustainVolEnv], 0, 1440) / 10.0;
  return e;
}

namespace {
// The points a release after the sustain point takes: about 10 and 20 dB down, then silence.
constexpr int kReleasePoints = 3;

// The release falls 100 dB in its time, linearly in dB. The envelope plays on past the sustain
// point after key-off, so points there carry a release faster than the fadeout can: about 10
// and 20 dB down at whole ticks (the tracker's straight lines between points meet the curve
// there), then silence where the curve is 42 dB down. Players sound a point one tick after the
// envelope reaches it (measured in libopenmpt), so each point is placed a tick before its time.
// The fade runs beside them from the key-off, falling linearly to nothing in fadeTicks, so each
// point is raised by what the fade takes off by then; points too close for a tick of their own
// are left out.
void addReleasePoints(VolEnvelope& env, double release, double rate, double fadeTicks) {
  double start = env.points.back().tick, sustain = env.points.back().value;
  double ticksPer100Db = release * rate;
  for (double db : {10.0, 20.0}) {
    double heard = std::round(db / 100 * ticksPer100Db), fade = 1 - heard / fadeTicks;
    if (heard < 2 || start + heard - 1 <= env.points.back().tick || fade <= 0) continue;
    addPoint(env, start + heard - 1, sustain * level(100 * heard / ticksPer100Db) / 64 / fade);
  }
  addPoint(env, start + std::min(kSilentDb / 100 * ticksPer100Db, fadeTicks) - 1, 0);
}
}  // namespace

VolEnvelope melodicEnvelope(const SfEnvelope& e, double rate, int maxFadeout) {
  VolEnvelope env;
  // The release falls 100 dB in its time, linearly in dB: 20 dB after a fifth of it. The
  // tracker's fade is linear in amplitude from 32768 down by the fadeout each tick, 20 dB down
  // at 0.9 of its length: the fade is fitted to fall those 20 dB at the same time. Where
  // maxFadeout does not allow a fade that fast, points after the sustain point carry the release.
  double fadeTicks = std::max(1.0, e.release * 0.2 / 0.9 * rate);
  long fitted = std::lround(32768.0 / fadeTicks);
  env.fadeout = static_cast<uint16_t>(std::clamp(fitted, 1L, static_cast<long>(maxFadeout)));
  double t = (e.delay + e.attack) * rate;
  if (t >= 1) {
    addPoint(env, 0, 0);
    if (e.delay * rate >= 1) addPoint(env, e.delay * rate, 0);
    addPoint(env, t, 64);
  } else {
    addPoint(env, 0, 64);
    t = 0;
  }
  if (e.hold * rate >= 1) {
    t += e.hold * rate;
    addPoint(env, t, 64);
  }
  // The decay falls 100 dB in its time, linearly in dB; it stops at the sustain level or where
  // the envelope is silent anyway. Equal dB steps give the curve in the points that are left.
  // A note that decays to silence has nothing left to release: the fadeout alone serves it.
  double target = std::min(e.sustainDb, kSilentDb);
  bool releasePoints = fitted > maxFadeout && target < kSilentDb;
  int room = kMaxEnvelopePoints - static_cast<int>(env.points.size()) -
             (releasePoints ? kReleasePoints : 0);
  if (target > 0) {
    int steps = std::max(1, std::min(room, static_cast<int>(std::ceil(target / 4.0))));
    for (int i = 1; i <= steps; i++) {
      double db = target * i / steps;
      double value = (i == steps && e.sustainDb >= kSilentDb) ? 0 : level(db);
      addPoint(env, t + e.decay * rate * db / 100.0, value);
    }
  }
  env.sustain = static_cast<int>(env.points.size()) - 1;
  if (releasePoints) addReleasePoints(env, e.release, rate, 32768.0 / env.fadeout);
  return env;
}

VolEnvelope drumEnvelope(double ringSeconds, double rate) {
  VolEnvelope env;
  addPoint(env, 0, 64);
  addPoint(env, ringSeconds * rate, 64);
  addPoint(env, (ringSeconds + 0.25) * rate, 0);
  return env;
}

double heldLevelDb(const SfEnvelope& e, double t) {
  if (t < e.delay) return kSilentDb;
  t -= e.delay;
  if (t < e.attack) return -20 * std::log10(std::max(t / e.attack, 1e-3));
  t -= e.attack + e.hold;
  if (t < 0) return 0;
  return std::min(e.sustainDb, 100 * t / std::max(e.decay, 1e-3));  // 100 dB per decay time
}

bool heldAtSustain(const SfEnvelope& e, double t) {
  if (t < e.delay) return false;
  t -= e.delay;
  if (t < e.attack) return false;
  t -= e.attack + e.hold;
  return t >= 0 && 100 * t / std::max(e.decay, 1e-3) >= e.sustainDb;
}

double meanHeldLevelDb(const SfEnvelope& e, double seconds) {
  constexpr int kSteps = 100;
  double sum = 0;
  for (int i = 0; i < kSteps; i++) {
    sum += std::pow(10.0, -heldLevelDb(e, (i + 0.5) * seconds / kSteps) / 10);
  }
  return -10 * std::log10(sum / kSteps);
}
