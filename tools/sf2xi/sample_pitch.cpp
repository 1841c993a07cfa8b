#include "sample_pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "fft.h"

namespace {
constexpr double kHighestHz = 4000, kLowestHz = 25;
// The data must repeat itself this well (normalised correlation) to have a pitch at all, and
// the fundamental's period repeats it at least this share as well as the best period does.
constexpr double kPeriodic = 0.5, kNearBest = 0.9;

// Normalised correlation of x with itself at every lag below x.size() / 2: the products summed
// through one FFT, each divided by the energies of the two stretches it compares.
std::vector<double> selfCorrelation(const std::vector<double>& x) {
  std::size_t n = x.size(), size = 1;
  while (size < 2 * n) size <<= 1;
  std::vector<std::complex<double>> twiddles(size / 2), a(size);
  for (std::size_t k = 0; k < size / 2; k++) {
    twiddles[k] = std::polar(1.0, -2 * M_PI * static_cast<double>(k) / static_cast<double>(size));
  }
  std::copy(x.begin(), x.end(), a.begin());
  fft(a, twiddles, false);
  for (auto& v : a) v = std::norm(v);
  fft(a, twiddles, true);
  std::vector<double> head(n + 1, 0.0);  // energy of x[0, i)
  for (std::size_t i = 0; i < n; i++) head[i + 1] = head[i] + x[i] * x[i];
  std::vector<double> r(n / 2, 0.0);
  for (std::size_t lag = 0; lag < r.size(); lag++) {
    double e = head[n - lag] * (head[n] - head[lag]);
    r[lag] = e > 0 ? a[lag].real() / static_cast<double>(size) / std::sqrt(e) : 0;
  }
  return r;
}

double dbOfFull(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-6) / 32768); }
}  // namespace

double levelDbOf(const std::vector<int16_t>& frames) {
  double square = 0;
  for (int16_t v : frames) square += double(v) * v;
  return dbOfFull(frames.empty() ? 0 : std::sqrt(square / static_cast<double>(frames.size())));
}

HeldPitch measurePitch(const std::vector<int16_t>& frames, double rate) {
  HeldPitch p;
  if (frames.size() < 16 || rate <= 0) return p;
  std::vector<double> x(frames.begin(), frames.end());
  double mean = 0, square = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  for (double& v : x) {
    v -= mean;
    square += v * v;
  }
  p.levelDb = dbOfFull(std::sqrt(square / static_cast<double>(x.size())));
  std::vector<double> r = selfCorrelation(x);
  std::size_t lo = std::max<std::size_t>(2, static_cast<std::size_t>(rate / kHighestHz));
  std::size_t hi = std::min(r.size() - 1, static_cast<std::size_t>(rate / kLowestHz) + 1);
  std::vector<std::size_t> peaks;
  double best = 0;
  for (std::size_t lag = lo; lag < hi; lag++) {
    if (r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
    peaks.push_back(lag);
    best = std::max(best, r[lag]);
  }
  if (best < kPeriodic) return p;
  std::size_t lag = *std::find_if(peaks.begin(), peaks.end(),
                                  [&](std::size_t l) { return r[l] >= kNearBest * best; });
  double a = r[lag - 1], b = r[lag], c = r[lag + 1], d = a - 2 * b + c;
  double period = lag + (d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0);
  p.measured = true;
  p.note = 69 + 12 * std::log2(rate / period / 440);
  return p;
}

namespace {
// The loop of a sample as frames from its start, if it has one that a note can play.
bool loopOf(const SfSample& s, uint32_t& loopStart, uint32_t& loopEnd) {
  int64_t start = int64_t(s.loopStart) - s.start, end = int64_t(s.loopEnd) - s.start;
  if (start < 0 || end > int64_t(s.end - s.start) || end <= start + 1) return false;
  loopStart = static_cast<uint32_t>(start);
  loopEnd = static_cast<uint32_t>(end);
  return true;
}
}  // namespace

std::vector<int16_t> playedFrames(const SoundFont& bank, int sample, bool loop, uint32_t from,
                                  uint32_t count) {
  const SfSample& s = bank.sample(sample);
  uint32_t loopStart = 0, loopEnd = 0, length = s.end - s.start;
  if (!loop || !loopOf(s, loopStart, loopEnd)) {
    from = std::min(from, length);
    return bank.pcm(sample, from, from + std::min(count, length - from));
  }
  std::vector<int16_t> out;
  if (from < loopEnd) out = bank.pcm(sample, from, from + std::min(count, loopEnd - from));
  if (out.size() == count) return out;
  // The loop from where the stretch enters it, over and over.
  uint32_t body = loopEnd - loopStart;
  uint32_t phase = from < loopEnd ? 0 : (from - loopStart) % body;
  std::vector<int16_t> loopFrames =
      bank.pcm(sample, loopStart, loopStart + std::min<uint32_t>(body, count + phase));
  out.reserve(count);
  while (out.size() < count) {
    std::size_t take = std::min<std::size_t>(loopFrames.size() - phase, count - out.size());
    out.insert(out.end(), loopFrames.begin() + phase, loopFrames.begin() + phase + take);
    phase = 0;
  }
  return out;
}

std::vector<int16_t> heldStretch(const SoundFont& bank, int sample, bool loop, uint32_t frames) {
  const SfSample& s = bank.sample(sample);
  uint32_t loopStart = 0, loopEnd = 0, length = s.end - s.start;
  if (loop && loopOf(s, loopStart, loopEnd)) {
    return playedFrames(bank, sample, true, loopEnd - std::min(loopEnd, frames / 4), frames);
  }
  return playedFrames(bank, sample, false, length / 4, frames);
}

const HeldPitch& SamplePitches::of(int sample, bool loop) {
  auto found = measured_.find({sample, loop});
  if (found != measured_.end()) return found->second;
  HeldPitch& p = measured_[{sample, loop}];
  if (measured_.size() > kMaxMeasured) return p;
  try {
    double rate = bank_.sample(sample).rate;
    p = measurePitch(heldStretch(bank_, sample, loop, kPitchWindow), rate);
    uint32_t opening = static_cast<uint32_t>(std::clamp(rate * kOpeningSeconds, 1.0, 65536.0));
    p.levelDb = levelDbOf(playedFrames(bank_, sample, loop, 0, opening));
  } catch (const SoundFontError&) {
    // Data that does not decode has no pitch to measure; the bank's tuning stands for it (the
    // error is reported where the sample is built, if it is).
    p = HeldPitch{};
  }
  return p;
}
