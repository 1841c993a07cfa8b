/*
 * Renders voices of differing step and loop onto one frame grid and adds them up. mixLayers first
 * settles the length and the loop from the voices' measures, then renders each voice to that
 * length, sums them and crossfades the loop's end if no common period was found. Input it refuses
 * and a mix of no frames or too many both come back as an empty LayerMix.
 */
#include "layer_mix.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

namespace {
// The voice's frames played from its start for `frames` frames of its own, its loop repeating.
std::vector<double> unrolled(const MixVoice& v, std::size_t frames) {
  std::vector<double> out(frames, 0.0);
  std::size_t loopLength = v.loopEnd - v.loopStart;
  for (std::size_t i = 0; i < frames; i++) {
    std::size_t at = i;
    // With a loop from 100 to 150, frame 160 reads frame 110. The modulo relies on mixLayers
    // having refused loops of no length.
    if (v.loop && at >= v.loopEnd) at = v.loopStart + (at - v.loopStart) % loopLength;
    if (at < v.frames.size()) out[i] = v.frames[at];
  }
  return out;
}

// The voice as `frames` frames of the mix.
std::vector<double> rendered(const MixVoice& v, std::size_t frames) {
  // At step 2, 1000 mix frames take 2064 of the voice's own. The extra 64 give the resampler input
  // past the last frame needed.
  std::size_t own = static_cast<std::size_t>(std::ceil(frames * v.step)) + 64;
  std::vector<double> in = unrolled(v, own);
  std::vector<double> out(frames, 0.0);
  if (v.step == 1) {
    std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(frames), out.begin());
  } else {
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    // The rates are given as step to 1, so step 2 halves the number of frames.
    soxr_error_t e = soxr_oneshot(v.step, 1.0, 1, in.data(), in.size(), nullptr, out.data(),
                                  frames, &done, &io, &q, nullptr);
    if (e) out.assign(frames, 0.0);
  }
  if (v.gain) {
    // The gain is indexed by mix frames, so it has to follow the resampling.
    for (std::size_t i = 0; i < frames; i++) out[i] *= v.gain(i);
  }
  return out;
}

// Whether every looped voice repeats within half a frame after `period` frames of the mix.
bool commonPeriod(const std::vector<MixVoice>& voices, double period) {
  for (const MixVoice& v : voices) {
    if (!v.loop) continue;
    double length = (v.loopEnd - v.loopStart) / v.step;
    double turns = period / length;
    // The miss is measured in mix frames: for a loop of 100.1, a period of 300 misses three turns
    // by 0.3 and passes, while 1000 misses ten by 1 and fails.
    if (std::fabs(turns - std::round(turns)) * length > 0.5) return false;
  }
  return true;
}
}  // namespace

LayerMix mixLayers(const std::vector<MixVoice>& voices, std::size_t minLoop, std::size_t maxLoop,
                   std::size_t fade) {
  LayerMix mix;
  double settled = 0, longestLoop = 0, longest = 0;
  bool anyLoop = false;
  for (const MixVoice& v : voices) {
    if (v.step <= 0 || (v.loop && v.loopEnd <= v.loopStart)) return mix;
    longest = std::max(longest, v.frames.size() / v.step);
    if (v.loop) {
      anyLoop = true;
      settled = std::max(settled, v.loopStart / v.step);
      longestLoop = std::max(longestLoop, (v.loopEnd - v.loopStart) / v.step);
    } else {
      settled = std::max(settled, v.frames.size() / v.step);
    }
  }
  std::size_t frames = 0;
  // An empty list of voices ends here with 0 frames, so voices[0] below is not reached.
  if (!anyLoop) {
    frames = static_cast<std::size_t>(std::ceil(longest));
  } else {
    // Whole turns of voice 0's loop (of the longest loop where voice 0 does not loop).
    double unit = voices[0].loop ? double(voices[0].loopEnd - voices[0].loopStart) : longestLoop;
    std::size_t period = 0;
    // Loops of 200 (voice 0) and 300 reject 200 and 400 and settle on 600, if maxLoop allows it.
    for (double p = unit; p <= double(maxLoop); p += unit) {
      if (commonPeriod(voices, p)) {
        period = static_cast<std::size_t>(std::lround(p));
        fade = 0;
        break;
      }
    }
    if (period == 0) {
      // A unit of 300 with minLoop 1000 gives 1200; a longest loop above minLoop raises the bound,
      // so that loop is heard whole.
      double p = unit;
      while (p < double(std::max(minLoop, static_cast<std::size_t>(longestLoop)))) p += unit;
      period = static_cast<std::size_t>(std::lround(p));
      fade = std::min(fade, period / 2);
    }
    mix.loop = true;
    // Starting no earlier than fade leaves enough frames before the loop for the lead copied
    // below.
    mix.loopStart = std::max(static_cast<std::size_t>(std::ceil(settled)), fade);
    mix.loopLength = period;
    frames = mix.loopStart + period;
  }
  // A fresh LayerMix also drops the loop fields already set.
  if (frames == 0 || frames > kMaxMixFrames) return LayerMix{};
  mix.data.assign(frames, 0.0);
  for (const MixVoice& v : voices) {
    std::vector<double> one = rendered(v, frames);
    for (std::size_t i = 0; i < frames; i++) mix.data[i] += one[i];
  }
  // The loop's end fades into what leads into its start, so the turn is seamless.
  if (mix.loop && fade > 0) {
    std::vector<double> lead(mix.data.begin() + static_cast<std::ptrdiff_t>(mix.loopStart - fade),
                             mix.data.begin() + static_cast<std::ptrdiff_t>(mix.loopStart));
    std::size_t from = frames - fade;
    for (std::size_t j = 0; j < fade; j++) {
      // The squares of the two weights sum to 1, which holds the power level for unrelated
      // signals; a fade of 4 steps w through 0.125, 0.375, 0.625 and 0.875.
      double w = (j + 0.5) / fade;
      mix.data[from + j] = mix.data[from + j] * std::sqrt(1 - w) + lead[j] * std::sqrt(w);
    }
  }
  return mix;
}
