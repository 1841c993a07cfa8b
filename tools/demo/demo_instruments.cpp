// Synthesised demo instruments. Melodic samples hold whole periods of 128 values, looped; with
// a relative note of +12 the key C-4 plays them at 16,726 Hz, which is 130.7 Hz, the pitch of
// MIDI note 48. Drum samples are one-shots made at 16,726 Hz and tuned so that their own key
// plays them at that rate.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "demo_set.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kPeriod = 128;
constexpr double kDrumRate = 16726.0;
constexpr int kMelodicRelative = 12;

// A band-limited waveform from harmonic amplitudes (index 0 = the fundamental), scaled to peak.
std::vector<int16_t> additive(const std::vector<double>& harmonics, int periods, double peak) {
  std::vector<double> wave(static_cast<std::size_t>(kPeriod * periods));
  double top = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    double t = 2 * kPi * static_cast<double>(i) / kPeriod;
    for (std::size_t h = 0; h < harmonics.size(); ++h) {
      wave[i] += harmonics[h] * std::sin(t * static_cast<double>(h + 1));
    }
    top = std::max(top, std::fabs(wave[i]));
  }
  std::vector<int16_t> pcm(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::lround(wave[i] / top * peak));
  }
  return pcm;
}

XiInstrument melodic(const char* name, std::vector<int16_t> pcm) {
  XiInstrument inst;
  inst.name = name;
  XiSample s;
  s.name = name;
  s.pcm = std::move(pcm);
  s.loop = true;
  s.loopLength = static_cast<uint32_t>(s.pcm.size());  // the whole sample
  s.relative = kMelodicRelative;
  s.finetune = 2;
  inst.samples.push_back(std::move(s));  // every key plays sample 0
  return inst;
}

// A repeatable noise source, so that the demo set is the same on every machine.
class Noise {
public:
  double next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<double>((state_ >> 8) & 0xFFFF) / 32768.0 - 1.0;
  }

private:
  uint32_t state_ = 20261222u;
};

std::vector<int16_t> toPcm(const std::vector<double>& v, double peak) {
  std::vector<int16_t> pcm(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v[i], -1.0, 1.0) * peak));
  }
  return pcm;
}

std::vector<int16_t> kickSound() {
  std::vector<double> v(static_cast<std::size_t>(0.40 * kDrumRate));
  double phase = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kDrumRate;
    phase += 2 * kPi * (45 + 110 * std::exp(-t * 28)) / kDrumRate;
    v[i] = std::sin(phase) * std::exp(-t * 9);
  }
  return toPcm(v, 30000);
}

// Noise through a one-pole high-pass (bright) or as it is, with a tone, and a decay.
std::vector<int16_t> noiseSound(double seconds, double decay, double highPass, double tone,
                                double toneMix) {
  Noise noise;
  std::vector<double> v(static_cast<std::size_t>(seconds * kDrumRate));
  double last = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kDrumRate;
    double n = noise.next();
    double bright = n - highPass * last;
    last = n;
    double body = toneMix * std::sin(2 * kPi * tone * t) * std::exp(-t * 30);
    v[i] = (bright * (1 - toneMix) + body) * std::exp(-t * decay);
  }
  return toPcm(v, 22000);
}

int8_t drumRelative(int key) {
  // The key plays at 8363 Hz * 2^((key - 48 + relative) / 12); relative makes that kDrumRate.
  return static_cast<int8_t>(std::lround(12 * std::log2(kDrumRate / 8363.0)) + 48 - key);
}

XiSample drumSample(const char* name, int key, std::vector<int16_t> pcm) {
  XiSample s;
  s.name = name;
  s.pcm = std::move(pcm);
  s.relative = drumRelative(key);
  return s;
}
}  // namespace

XiInstrument leadInstrument() {
  std::vector<double> h(15, 0.0);
  for (std::size_t n = 0; n < h.size(); n += 2) h[n] = 1.0 / static_cast<double>(n + 1);
  XiInstrument inst = melodic("Demo Square Lead", additive(h, 4, 20000));
  inst.envelope.points = {{0, 0}, {2, 64}, {10, 50}, {40, 0}};
  inst.envelope.sustain = 2;
  inst.envelope.fadeout = 0x300;
  return inst;
}

XiInstrument bassInstrument() {
  std::vector<double> h(20);
  for (std::size_t n = 0; n < h.size(); ++n) {
    double k = static_cast<double>(n + 1);
    h[n] = 1.0 / k / (0.9 + 0.1 * k);  // a saw, softened towards the top
  }
  XiInstrument inst = melodic("Demo Saw Bass", additive(h, 4, 24000));
  inst.envelope.points = {{0, 64}, {16, 44}, {28, 0}};
  inst.envelope.sustain = 1;
  inst.envelope.fadeout = 0x400;
  return inst;
}

XiInstrument padInstrument() {
  XiInstrument inst = melodic("Demo Sine Pad", additive({1.0, 0.25, 0.12, 0.05}, 4, 16000));
  inst.envelope.points = {{0, 0}, {30, 56}, {50, 48}, {110, 0}};
  inst.envelope.sustain = 2;
  inst.envelope.fadeout = 0x100;
  return inst;
}

XiInstrument drumKit() {
  XiInstrument kit;
  kit.name = "Demo Drum Kit";
  kit.envelope.points = {{0, 64}, {300, 64}};  // no sustain: a key-off lets every hit ring out
  kit.samples.push_back(drumSample("(no drum)", 60, std::vector<int16_t>(16, 0)));
  kit.samples.push_back(drumSample("Kick", kKick, kickSound()));
  kit.samples.push_back(drumSample("Snare", kSnare, noiseSound(0.25, 16, 0.2, 190, 0.45)));
  kit.samples.push_back(drumSample("Closed Hat", kClosedHat, noiseSound(0.08, 60, 0.95, 0, 0)));
  kit.samples.push_back(drumSample("Open Hat", kOpenHat, noiseSound(0.35, 9, 0.95, 0, 0)));
  kit.samples.push_back(drumSample("Crash", kCrash, noiseSound(1.4, 3, 0.8, 0, 0)));
  // Sample 0 is "no drum" in a key map: it plays nothing. Neighbouring keys share the sounds.
  kit.keyMap[35] = kit.keyMap[kKick] = 1;
  kit.keyMap[kSnare] = kit.keyMap[40] = 2;
  kit.keyMap[kClosedHat] = kit.keyMap[44] = 3;
  kit.keyMap[kOpenHat] = 4;
  kit.keyMap[kCrash] = kit.keyMap[57] = 5;
  return kit;
}
