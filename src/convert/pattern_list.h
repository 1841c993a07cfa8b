// The converter's patterns: the list owns them, in song order before the optimisation shares
// them, and answers pattern n at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/pattern_rows.h"
#include "xm/xm_records.h"

// One converted pattern: 64 rows of W cells (W = the channel count of the pass), row-major.
// A pattern split at a loop point plays fewer rows; its cells past them stay zero.
struct Pattern {
  std::unique_ptr<PatternCell[]> cells;
  int rows = kRowsPerPattern;
};

class PatternList {
public:
  // count zeroed patterns of width cells a row in place of the list; false when memory runs out
  // (the patterns made so far stay).
  bool reset(int count, int width);
  // One more zeroed pattern at the end; null when its cells cannot be allocated.
  Pattern* append(int width);
  void clear() { patterns_.clear(); }

  std::size_t size() const { return patterns_.size(); }
  bool empty() const { return patterns_.empty(); }
  // Pattern n, or null past the end.
  Pattern* at(int n);
  Pattern& operator[](std::size_t n) { return patterns_[n]; }
  const Pattern& operator[](std::size_t n) const { return patterns_[n]; }
  auto begin() const { return patterns_.begin(); }
  auto end() const { return patterns_.end(); }

  void erase(int n);         // pattern n leaves; those after it move up
  void truncate(int count);  // the patterns from count on leave
  // Pattern n keeps its rows before row r, and a new pattern after it takes the rest; false
  // (nothing changed) when n is no pattern or memory runs out.
  bool split(int n, int r, int width);

private:
  std::vector<Pattern> patterns_;
};
