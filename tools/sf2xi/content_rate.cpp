#include "content_rate.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>

#include "fft.h"
#include "rounding.h"

namespace {
constexpr std::size_t kWindow = 1024;  // frames of one spectrum
constexpr std::size_t kMaxWindows = 48;
// A sample shorter than this is left as it is: it has little to save.
constexpr std::size_t kLeastFrames = 2 * kWindow;
// The lowest a rate is taken: four octaves down.
constexpr int kMaxSteps = 4 * 12 * 16;
// Keys below this (MIDI's lowest octave, fundamentals under 16 Hz) are left out of the lowest
// key that a lower rate must still play: banks' lowest zones reach down to key 0, which songs
// do not play.
constexpr int kLowestKey = 12;
// Steps of 1/16 semitone to a relative note and finetune (1/128 semitone).
constexpr int kFinetunePerStep = 8;

// The mean power spectrum of pcm over up to kMaxWindows Hann windows spread along it: bins 0 to
// kWindow / 2 (the Nyquist frequency).
template <typename T>
std::vector<double> powerSpectrum(const std::vector<T>& pcm) {
  static const std::vector<std::complex<double>> twiddles = fftTwiddles(kWindow);
  static const std::vector<double> hann = [] {
    std::vector<double> w(kWindow);
    for (std::size_t i = 0; i < kWindow; i++) {
      w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kWindow);
    }
    return w;
  }();
  std::size_t room = pcm.size() - kWindow;
  std::size_t windows = std::min(kMaxWindows, 1 + room / kWindow);
  std::vector<double> power(kWindow / 2 + 1, 0.0);
  std::vector<std::complex<double>> a(kWindow);
  auto start = [&](std::size_t w) { return windows == 1 ? 0 : room * w / (windows - 1); };
  // Two windows a transform: one as the real part, the other as the imaginary part, whose
  // powers add up to the mean of the transform's power at a bin and at its mirror.
  for (std::size_t w = 0; w < windows; w += 2) {
    std::size_t re = start(w), im = w + 1 < windows ? start(w + 1) : SIZE_MAX;
    for (std::size_t i = 0; i < kWindow; i++) {
      a[i] = {pcm[re + i] * hann[i], im == SIZE_MAX ? 0.0 : pcm[im + i] * hann[i]};
    }
    fft(a, twiddles, false);
    for (std::size_t b = 0; b < power.size(); b++) {
      power[b] += (std::norm(a[b]) + std::norm(a[(kWindow - b) % kWindow])) / 2;
    }
  }
  return power;
}

// The new loop length of `rounds` rounds of a loop of `frames` frames at ratio, where it comes
// out a whole number of frames within kLoopCents; 0 where it does not.
uint32_t wholeLoop(uint32_t frames, int rounds, double ratio) {
  double exact = static_cast<double>(frames) * rounds * ratio;
  double whole = std::round(exact);
  if (whole < 1) return 0;
  return std::fabs(1200 * std::log2(whole / exact)) <= kLoopCents ? static_cast<uint32_t>(whole)
                                                                   : 0;
}

std::vector<double> resampled(const std::vector<double>& in, double ratio, std::size_t frames) {
  std::vector<double> out(frames, 0.0);
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t done = 0;
  soxr_error_t error = soxr_oneshot(1.0, ratio, 1, in.data(), in.size(), nullptr, out.data(),
                                    frames, &done, &io, &quality, nullptr);
  if (error) throw std::runtime_error(std::string("resampling failed: ") + error);
  out.resize(done);
  return out;
}

std::vector<int16_t> quantized(const std::vector<double>& x, std::size_t from, std::size_t to) {
  std::vector<int16_t> out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; i++) {
    out.push_back(static_cast<int16_t>(std::clamp(roundedLong(x[i]), -32768L, 32767L)));
  }
  return out;
}

// A looped sample at the new rate: the attack and the loop played round and round are
// resampled as one, and the stored loop is a round of the steady part of that. Its start is
// moved on past the frames where the attack still reaches into the resampled loop, so that
// the attack runs into it seamlessly too.
void resampleLooped(XiSample& s, const RateChange& c) {
  std::size_t start = s.loopStart, body = s.loopLength;
  auto newBody =
      static_cast<std::size_t>(std::lround(static_cast<double>(body) * c.rounds * c.ratio));
  double ratio = static_cast<double>(newBody) / static_cast<double>(body * c.rounds);
  // Rounds enough for the resampler's filter to settle (4096 frames), two to take one from, and
  // as many again before the end, where the resampler runs out.
  std::size_t settle = 1 + 4096 / newBody, rounds = 2 * settle + 2;
  std::vector<double> in(s.pcm.begin(), s.pcm.begin() + static_cast<std::ptrdiff_t>(start));
  in.reserve(start + rounds * c.rounds * body);
  for (std::size_t r = 0; r < rounds * static_cast<std::size_t>(c.rounds); r++) {
    in.insert(in.end(), s.pcm.begin() + static_cast<std::ptrdiff_t>(start),
              s.pcm.begin() + static_cast<std::ptrdiff_t>(start + body));
  }
  auto frames = static_cast<std::size_t>(static_cast<double>(in.size()) * ratio);
  std::vector<double> y = resampled(in, ratio, frames);
  auto first = static_cast<std::size_t>(std::ceil(static_cast<double>(start) * ratio));
  std::size_t steady = first + settle * newBody;  // a round well inside the output
  if (steady + 2 * newBody > y.size()) throw std::logic_error("resampled loop came out short");
  // The loop starts where the output repeats itself within half a step of 16 bits.
  std::size_t loopAt = first;
  for (std::size_t i = first; i < steady; i++) {
    if (std::fabs(y[i] - y[i + newBody]) > 0.5) loopAt = i + 1;
  }
  std::size_t phase = (loopAt - first) % newBody;
  std::vector<int16_t> out = quantized(y, 0, loopAt);
  std::vector<int16_t> loop = quantized(y, steady + phase, steady + phase + newBody);
  out.insert(out.end(), loop.begin(), loop.end());
  s.pcm = std::move(out);
  s.loopStart = static_cast<uint32_t>(loopAt);
  s.loopLength = static_cast<uint32_t>(newBody);
}

void resampleOneShot(XiSample& s, const RateChange& c) {
  std::vector<double> in(s.pcm.begin(), s.pcm.end());
  auto frames = static_cast<std::size_t>(std::lround(static_cast<double>(in.size()) * c.ratio));
  std::vector<double> y = resampled(in, c.ratio, std::max<std::size_t>(frames, 1));
  s.pcm = quantized(y, 0, y.size());
}
}  // namespace

namespace {
template <typename T>
double edgeOf(const std::vector<T>& pcm, double lostDb) {
  if (pcm.size() < kWindow) return 1;
  std::vector<double> power = powerSpectrum(pcm);
  double total = 0;
  for (double p : power) total += p;
  if (total <= 0) return 1;  // silence: nothing to measure
  double allowed = total * std::pow(10.0, -lostDb / 10), above = 0;
  std::size_t edge = power.size();
  while (edge > 1 && above + power[edge - 1] <= allowed) above += power[--edge];
  // The Hann window spreads a tone over two bins on either side.
  return std::min(1.0, static_cast<double>(edge + 2) / (kWindow / 2));
}
}  // namespace

double contentEdge(const std::vector<int16_t>& pcm, double lostDb) { return edgeOf(pcm, lostDb); }
double contentEdge(const std::vector<double>& x, double lostDb) { return edgeOf(x, lostDb); }

RateChange chooseRate(const XiSample& s, double edge, int lowestKey) {
  RateChange none;
  bool looped = s.loop && s.loopLength > 0;
  if (looped && s.loopStart + s.loopLength > s.pcm.size()) return none;
  if (s.pcm.size() < kLeastFrames || edge >= 1) return none;
  int total = s.relative * 128 + s.finetune;  // the pitch in 1/128 semitones
  // The lowest key keeps a note trackers play: key + relative >= 0 (from kLowestKey on).
  int room = (total + 64 + 128 * std::max(lowestKey, kLowestKey)) / kFinetunePerStep;
  int most = std::min({kMaxSteps, room, static_cast<int>(std::floor(
                                                    -192 * std::log2(edge / kEdgeShare)))});
  double frames = static_cast<double>(s.pcm.size());
  for (int rounds = 1; rounds <= (looped ? kMaxLoopRounds : 1); rounds++) {
    for (int steps = most; steps > 0; steps--) {
      double ratio = std::pow(2.0, -steps / 192.0);
      double stored = frames * ratio;
      if (looped) {
        uint32_t body = wholeLoop(s.loopLength, rounds, ratio);
        if (body == 0) continue;
        stored = s.loopStart * ratio + body;
      }
      if (stored > frames * (1 - kLeastSaving)) break;  // fewer steps save less still
      return {steps, ratio, rounds};
    }
  }
  return none;
}

void applyRate(XiSample& s, const RateChange& c) {
  if (c.steps == 0) return;
  std::size_t before = s.pcm.size();
  XiSample kept = s;
  if (s.loop && s.loopLength > 0) {
    resampleLooped(s, c);
  } else {
    resampleOneShot(s, c);
  }
  // A loop whose attack runs into it late may save too little to be worth it.
  if (static_cast<double>(s.pcm.size()) > static_cast<double>(before) * (1 - kLeastSaving / 2)) {
    s = std::move(kept);
    return;
  }
  int total = s.relative * 128 + s.finetune - c.steps * kFinetunePerStep;
  s.relative = static_cast<int>(std::floor((total + 64) / 128.0));
  s.finetune = total - s.relative * 128;
}

int lowestKeyOf(const KeyMap& keyMap, const KeySet& covered, std::size_t sample) {
  int lowest = -1, lowestMapped = -1;
  for (int key = static_cast<int>(covered.size()) - 1; key >= 0; key--) {
    if (keyMap[static_cast<std::size_t>(key)] != sample) continue;
    lowestMapped = key;
    if (covered[static_cast<std::size_t>(key)]) lowest = key;
  }
  return lowest < 0 ? std::max(lowestMapped, 0) : lowest;
}

void storeAtContentRate(XiInstrument& inst, const KeySet& covered) {
  for (std::size_t i = 0; i < inst.samples.size(); i++) {
    XiSample& s = inst.samples[i];
    applyRate(s, chooseRate(s, contentEdge(s.pcm), lowestKeyOf(inst.keyMap, covered, i)));
  }
}

KeySet kitKeys(const KeyMap& keyMap) {
  KeySet covered{};
  for (std::size_t key = 0; key < covered.size(); key++) covered[key] = keyMap[key] != 0;
  return covered;
}
