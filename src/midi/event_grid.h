// The quantised event grid: one block of 64 row lists per pattern. The grid owns its blocks and
// their entries, and keeps each row's last entry inside the row, so appending stays cheap
// however many entries a row collects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/pattern_rows.h"

// One entry of a row list: a channel message, or (channel 0, type 15) a tempo entry.
struct GridEvent {
  uint8_t channel;  // MIDI channel 1..16; 0 for a tempo entry
  uint8_t type;     // 8..14 the status byte's high nibble, 15 tempo entry
  uint8_t data1;    // key, controller, program, pitch LSB; tempo entry: high byte
  uint8_t data2;    // velocity, value, pitch MSB; tempo entry: low byte
  GridEvent* next;  // the row's next entry; set by the grid only
};

// The entries of one row, in the order they were added.
class GridRow {
public:
  class Iterator {
  public:
    explicit Iterator(const GridEvent* e) : e_(e) {}
    const GridEvent& operator*() const { return *e_; }
    const GridEvent* operator->() const { return e_; }
    Iterator& operator++() {
      e_ = e_->next;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

  private:
    const GridEvent* e_;
  };
  Iterator begin() const { return Iterator(head_); }
  Iterator end() const { return Iterator(nullptr); }
  bool empty() const { return head_ == nullptr; }
  const GridEvent* last() const { return tail_; }  // null for an empty row

private:
  friend class EventGrid;
  GridEvent* head_ = nullptr;
  GridEvent* tail_ = nullptr;
};

// One pattern of the grid.
struct PatternBlock {
  std::array<GridRow, kRowsPerPattern> rows;
};

class EventGrid {
public:
  EventGrid() = default;
  EventGrid(const EventGrid&) = delete;
  EventGrid& operator=(const EventGrid&) = delete;

  std::size_t size() const { return blocks_.size(); }
  PatternBlock& operator[](std::size_t n) { return *blocks_[n]; }
  const PatternBlock& operator[](std::size_t n) const { return *blocks_[n]; }
  PatternBlock& append();  // a new empty block after the last
  // Stores a copy of the entry at the end of the row's list (throws std::bad_alloc like a single
  // allocation would). The entry never moves while the grid holds it.
  GridEvent& add(PatternBlock& block, int row, const GridEvent& entry) {
    if (free_ == chunkEnd_) newChunk();
    GridEvent& e = *new (free_++) GridEvent(entry);
    e.next = nullptr;
    GridRow& list = block.rows[row];
    (list.tail_ ? list.tail_->next : list.head_) = &e;
    list.tail_ = &e;
    ++entries_;
    return e;
  }
  std::size_t entries() const { return entries_; }
  void clear();

  // The blocks in song order.
  class Iterator {
  public:
    using Inner = std::vector<std::unique_ptr<PatternBlock>>::const_iterator;
    explicit Iterator(Inner at) : at_(at) {}
    const PatternBlock& operator*() const { return **at_; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

  private:
    Inner at_;
  };
  Iterator begin() const { return Iterator(blocks_.begin()); }
  Iterator end() const { return Iterator(blocks_.end()); }

private:
  // Entries are taken in order from chunks that double from 8 to 4096 entries, so a small file
  // holds little and a large one costs one allocation per 64 KiB. A chunk never grows past the
  // capacity it was given, so its entries never move.
  static constexpr std::size_t kFirstChunk = 8;
  static constexpr std::size_t kLargestChunk = 4096;
  void newChunk();  // the next chunk, twice as large as the one before up to the largest
  // A chunk is room for entries from operator new, each entry made in it as it is added (an
  // entry needs no destructor).
  struct ChunkFree {
    void operator()(GridEvent* chunk) const { ::operator delete(chunk); }
  };

  std::vector<std::unique_ptr<PatternBlock>> blocks_;
  std::vector<std::unique_ptr<GridEvent, ChunkFree>> chunks_;
  std::size_t lastChunk_ = 0;      // entries of the newest chunk
  GridEvent* free_ = nullptr;      // the newest chunk's first unused entry
  GridEvent* chunkEnd_ = nullptr;  // and its end
  std::size_t entries_ = 0;
};
