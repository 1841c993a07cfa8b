/*
 * Keeps each pattern as one zeroed block of cells, so reordering the list moves only pointers and
 * row counts, and a failed cell allocation comes back as null.
 */
#include "convert/pattern_list.h"

#include <cstring>
#include <new>

namespace {
std::unique_ptr<PatternCell[]> zeroedCells(int width) {
  std::size_t cells = static_cast<std::size_t>(kRowsPerPattern) * static_cast<std::size_t>(width);
  return std::unique_ptr<PatternCell[]>(new (std::nothrow) PatternCell[cells]());
}
}  // namespace

bool PatternList::reset(int count, int width) {
  patterns_.clear();
  patterns_.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    if (!append(width)) return false;
  }
  return true;
}

Pattern* PatternList::append(int width) {
  Pattern p;
  p.cells = zeroedCells(width);
  if (!p.cells && width > 0) return nullptr;
  patterns_.push_back(std::move(p));
  return &patterns_.back();
}

Pattern* PatternList::at(int n) {
  return n >= 0 && static_cast<std::size_t>(n) < patterns_.size() ? &patterns_[n] : nullptr;
}

void PatternList::erase(int n) { patterns_.erase(patterns_.begin() + n); }

void PatternList::truncate(int count) {
  if (count >= 0 && static_cast<std::size_t>(count) < patterns_.size()) patterns_.resize(count);
}

bool PatternList::split(int n, int r, int width) {
  Pattern b;
  b.cells = zeroedCells(width);
  if (!at(n) || !b.cells) return false;
  Pattern& a = patterns_[n];
  std::size_t w = static_cast<std::size_t>(width);
  // r must lie within 0 to a.rows; splitting 64 rows of 4 cells at row 16 moves 192 cells,
  // starting at index 64.
  std::size_t moved = static_cast<std::size_t>(a.rows - r) * w;
  std::memcpy(&b.cells[0], &a.cells[r * w], moved * sizeof(PatternCell));
  // The optimizer compares all 64 rows, so the cells past the shortened end must be zero.
  std::memset(&a.cells[r * w], 0, moved * sizeof(PatternCell));
  b.rows = a.rows - r;
  a.rows = r;
  // The insert can reallocate the list and invalidate a, so both row counts are set first.
  patterns_.insert(patterns_.begin() + n + 1, std::move(b));
  return true;
}
