// Peak memory of one operation, measured in a child process so that nothing the test process
// allocated before or after counts.
#pragma once

#include <functional>

struct PeakMemory {
  bool finished = false;  // the child ran the operation to its end and reported
  bool answer = false;    // what the operation answered
  long growthKib = 0;     // how far the peak resident size rose above its size at the fork
};

// Runs op in a forked child (killed after timeoutSeconds) and reports its peak memory growth.
PeakMemory measurePeak(const std::function<bool()>& op, unsigned timeoutSeconds = 60);
