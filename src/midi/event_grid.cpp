// The quantised event grid and MIDIfile's side of it: blocks, row lists, counters and merge
// memory.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "midi/midi_file.h"

// A positive setting counts in units of 2^20 entries, so 3 allows 3,145,728; zero or a negative
// value selects kMaxGridEntries.
uint32_t gridEntryBudget(const Extensions& x) {
  int32_t mi = x.get(Ext::EventBudget);
  return mi > 0 ? static_cast<uint32_t>(mi) << 20 : kMaxGridEntries;
}

MIDIfile::MIDIfile(const ConvSettings& settings, const Extensions& extensions)
    : stats(std::make_unique<MidiStats>()), settings_(settings),
      gridBudget_(gridEntryBudget(extensions)), extensions_(extensions) {
  std::memset(stats.get(), 0, sizeof(MidiStats));
}

MIDIfile::~MIDIfile() { freeGrid(); }

PatternBlock& EventGrid::append() {
  blocks_.push_back(std::make_unique<PatternBlock>());
  return *blocks_.back();
}

void EventGrid::newChunk() {
  std::size_t size = lastChunk_ == 0 ? kFirstChunk : std::min(2 * lastChunk_, kLargestChunk);
  // The chunk has its owner before push_back, so a throw there frees it. The members below change
  // only afterwards, which leaves the grid usable as it was.
  std::unique_ptr<GridEvent, ChunkFree> chunk(
      static_cast<GridEvent*>(::operator new(size * sizeof(GridEvent))));
  chunks_.push_back(std::move(chunk));
  lastChunk_ = size;
  free_ = chunks_.back().get();
  chunkEnd_ = free_ + size;
}

void EventGrid::clear() {
  blocks_.clear();
  chunks_.clear();
  // The next chunk starts at 8 entries again, and the equal null pointers make the next add() call
  // newChunk() instead of writing into released memory.
  lastChunk_ = 0;
  free_ = chunkEnd_ = nullptr;
  entries_ = 0;
}

void MIDIfile::freeGrid() {
  grid.clear();
  noteLateness.clear();
  tempoMap.clear();
  // The merge memory holds raw pointers into the chunks just released, so it has to go with them.
  forgetAllMerges();
}

PatternBlock* MIDIfile::newBlock() { return &grid.append(); }

PatternBlock* MIDIfile::growTo(uint32_t n) {
  // An n past the limit still fills the grid up to its last allowed pattern before null is
  // returned; addEvent() takes that null and only counts the event.
  uint32_t wanted = n < kMaxGridPatterns ? n : kMaxGridPatterns - 1;
  while (grid.size() <= wanted) grid.append();
  if (n >= kMaxGridPatterns) return nullptr;
  return &grid[n];
}

int MIDIfile::mergeKindOf(int type, int data1) {
  if (type == 14) return kMergePitch;
  if (type == 11 && data1 == 10) return kMergePan;
  if (type == 11 && data1 == 1) return kMergeMod;
  return -1;
}

void MIDIfile::remember(int kind, int channelIndex, GridEvent* e, const PatternBlock* block,
                        int row) {
  mergeEntry_[kind][channelIndex] = e;
  mergePlace_[kind][channelIndex] = GridPosition{block, row};
  // One bit per kind and channel: kind 2 with channel index 3 sets bit 35.
  mergesSet_ |= uint64_t{1} << (kind * kMidiChannels + channelIndex);
}

// Looks only at the entries that are set: usually none or a few, never all 48 for each event.
void MIDIfile::forgetMergesOutside(const PatternBlock* block, int row) {
  // The loop walks a copy, dropping its lowest set bit each round, so clearing bits in mergesSet_
  // inside does not disturb it.
  for (uint64_t set = mergesSet_; set != 0; set &= set - 1) {
    int bit = std::countr_zero(set);
    const GridPosition& where = mergePlace_[bit / kMidiChannels][bit % kMidiChannels];
    if (where.block != block || where.row != row) {
      mergeEntry_[bit / kMidiChannels][bit % kMidiChannels] = nullptr;
      mergesSet_ &= ~(uint64_t{1} << bit);
    }
  }
}

void MIDIfile::forgetAllMerges() {
  for (uint64_t set = mergesSet_; set != 0; set &= set - 1) {
    int bit = std::countr_zero(set);
    mergeEntry_[bit / kMidiChannels][bit % kMidiChannels] = nullptr;
  }
  mergesSet_ = 0;
}

void MIDIfile::budgetSpent() { throw std::bad_alloc(); }

void MIDIfile::countEvent(int type, int byte1, int byte2) {
  switch (type) {
    // A note-on with velocity 0 is a note-off in MIDI, so it adds 0.
    case 9: stats->notes += byte2 != 0; break;
    case 11:
      switch (byte1) {
        case 1: ++stats->modulation; break;
        case 7: ++stats->volume; break;
        case 10: ++stats->pan; break;
        case 11: ++stats->expression; break;
        default: break;
      }
      break;
    case 14: ++stats->pitch; break;
    default: break;
  }
}

void MIDIfile::addEvent(PatternBlock* block, int row, int channel, int type, int byte1,
                        int byte2) {
  // Statistics and channel mask come before the place check, so they include events that get no
  // grid entry.
  countEvent(type, byte1, byte2);
  bool channelMessage = channel >= 1 && channel <= kMidiChannels;
  if (channelMessage) channelMask |= static_cast<uint16_t>(1u << (channel - 1));
  if (!block || row < 0 || row >= kRowsPerPattern) return;

  int kind = channelMessage ? mergeKindOf(type, byte1) : -1;
  if (kind >= 0) {
    // Block and row are not compared here: forgetMergesOutside() must have run for this place, or
    // the value would land in an earlier row. Pan 20 then 90 in one row leaves one entry holding
    // 90, at the first one's position.
    if (GridEvent* merged = mergeEntry_[kind][channel - 1]) {
      merged->data2 = static_cast<uint8_t>(byte2);
      return;
    }
  }
  // Checked after merging, since a merge needs no new entry and still works when the budget is
  // used up.
  if (grid.entries() >= gridBudget_) budgetSpent();
  GridEvent& e = grid.add(*block, row,
                          GridEvent{static_cast<uint8_t>(channel), static_cast<uint8_t>(type),
                                    static_cast<uint8_t>(byte1), static_cast<uint8_t>(byte2),
                                    nullptr});
  if (kind >= 0) remember(kind, channel - 1, &e, block, row);
}
