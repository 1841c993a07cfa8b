// The ReleaseTails extension's channel choice: among the XM channels a note may take, the one
// whose last note ended longest ago, so that the release of a note just ended rings on instead
// of being cut by the next note. Channels that never played come first, lowest first.
#pragma once

#include <cstdint>

constexpr int kTailChannels = 32;

class TailAllocation {
public:
  // The XM channel ended its note at song row `row`.
  void ended(int e, int64_t row) { endedAt_[e] = row; }
  // The candidate (isFree(e) true) with the oldest end, or -1 when there is none.
  template <typename IsFree>
  int choose(int width, IsFree isFree) const {
    int found = -1;
    for (int e = 0; e < width && e < kTailChannels; ++e) {
      if (isFree(e) && (found < 0 || endedAt_[e] < endedAt_[found])) found = e;
    }
    return found;
  }

private:
  int64_t endedAt_[kTailChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1};
};
