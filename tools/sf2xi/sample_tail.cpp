/*
 * Shortens a sample that has no loop: its power is measured window by window, the quiet windows at
 * the end are given up, and a short linear fade closes what remains.
 */
#include "sample_tail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {
// The mean power of each whole window of w frames.
std::vector<double> windowPowers(const std::vector<int16_t>& pcm, std::size_t w) {
  std::vector<double> p(pcm.size() / w);
  for (std::size_t i = 0; i < p.size(); i++) {
    double sum = 0;
    for (std::size_t j = i * w; j < (i + 1) * w; j++) sum += static_cast<double>(pcm[j]) * pcm[j];
    p[i] = sum / static_cast<double>(w);
  }
  return p;
}

double powerBelow(double reference, double db) { return reference * std::pow(10.0, -db / 10); }
}  // namespace

void endWhereUnheard(XiSample& s, double framesPerSecond) {
  if (s.loop || !(framesPerSecond > 0)) return;
  auto w = std::max<std::size_t>(1, static_cast<std::size_t>(kTailWindowSeconds * framesPerSecond));
  std::vector<double> p = windowPowers(s.pcm, w);
  if (p.size() < 2) return;
  double loudest = *std::max_element(p.begin(), p.end());
  // The lower limit counts, so a soft sample is judged against its own loudest window and not cut
  // for being soft throughout.
  double heard = std::min(powerBelow(32768.0 * 32768.0, kUnheardDb), powerBelow(loudest, kOwnRangeDb));
  // In all-zero data the limit is 0 too, and the strict comparison drops no window.
  std::size_t last = p.size();
  while (last > 0 && p[last - 1] < heard) last--;
  // What is heard stays as it is; the fade runs over what follows it.
  auto fade = std::max<std::size_t>(1, static_cast<std::size_t>(kTailFadeSeconds * framesPerSecond));
  std::size_t from = last * w, end = from + fade;
  if (end >= s.pcm.size()) return;
  for (std::size_t i = from; i < end; i++) {
    // With a fade of 4 frames the factors are 1, 0.75, 0.5 and 0.25.
    s.pcm[i] = static_cast<int16_t>(std::lround(s.pcm[i] * static_cast<double>(end - i) / fade));
  }
  s.pcm.resize(end);
}
