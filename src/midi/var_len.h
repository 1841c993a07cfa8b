// The variable-length quantity of Standard MIDI Files: seven bits a byte, most significant first,
// the top bit set on every byte but the last.
#pragma once

#include <cstdint>
#include <vector>

inline void putVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}
