// Sharing identical patterns: each set of equal converted patterns is stored once and every song
// position points at the surviving copy; the song length stays the same.
#include <cstring>

#include "convert/conv_xm.h"
#include "core/progress.h"

// Compares each song position's pattern with the patterns first played later; a later equal one
// is released, the numbers above it close the gap, and its positions play the earlier copy.
void ConvXM::optimizePatterns() {
  uint8_t* order = header.bytes + XmModuleHeader::kOrder;
  int length = header.get(XmModuleHeader::kSongLength);
  std::size_t bytes = static_cast<std::size_t>(kRowsPerPattern) * width() * sizeof(PatternCell);
  ProgInt progress(static_cast<int16_t>(length > 1 ? length - 1 : 0), "Optimizing Patterns");
  for (int k = 0; k + 1 < length; ++k) {
    pumpMessages();
    Pattern* a = patterns.at(order[k]);
    for (int l = k + 1; l < length; ++l) {
      Pattern* b = patterns.at(order[l]);
      if (!a || !b || b == a || order[l] == 0 || a->rows != b->rows) continue;
      if (std::memcmp(a->cells.get(), b->cells.get(), bytes) != 0) continue;
      header.set(XmModuleHeader::kPatterns,
                 static_cast<uint16_t>(header.get(XmModuleHeader::kPatterns) - 1));
      --stats.patterns;
      patterns.erase(order[l]);
      for (int s = l + 1; s < length; ++s) {
        if (order[s] > order[l]) --order[s];
      }
      order[l] = order[k];
      a = patterns.at(order[k]);  // the list moved up behind the one it lost
    }
    ++progress;
  }
}
