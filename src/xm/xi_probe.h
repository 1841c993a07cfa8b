// The check of an XI file that the writer's copy would make, without writing anything: the
// header, every sample header and all the sample data must be there.
#pragma once

#include <cstdint>
#include <string>

struct XiProbe {
  int16_t code = 0;          // 0 an XI file, 2 can't be opened, 3 not an XI file (or cut short)
  uint16_t samples = 0;      // when code is 0 or the file is cut short
  uint64_t sampleBytes = 0;  // bytes of sample data the headers announce
};

XiProbe probeXi(const std::string& path);
