// The quantised event grid and MIDIfile's side of it: blocks, row lists, counters and merge
// memory.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "midi/midi_file.h"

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

GridEvent& EventGrid::add(PatternBlock& block, int row, const GridEvent& entry) {
  if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
    std::size_t last = chunks_.empty() ? 0 : chunks_.back().capacity();
    std::vector<GridEvent> chunk;
    chunk.reserve(last == 0 ? kFirstChunk : std::min(2 * last, kLargestChunk));
    chunks_.push_back(std::move(chunk));
  }
  GridEvent& e = chunks_.back().emplace_back(entry);
  e.next = nullptr;
  GridRow& list = block.rows[row];
  (list.tail_ ? list.tail_->next : list.head_) = &e;
  list.tail_ = &e;
  ++entries_;
  return e;
}

void EventGrid::clear() {
  blocks_.clear();
  chunks_.clear();
  entries_ = 0;
}

void MIDIfile::freeGrid() {
  grid.clear();
  noteLateness.clear();
  tempoMap.clear();
  forgetAllMerges();
}

PatternBlock* MIDIfile::newBlock() { return &grid.append(); }

PatternBlock* MIDIfile::blockAt(uint32_t n) {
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

MIDIfile::MergeRef MIDIfile::mergeRef(int kind, int channelIndex) {
  switch (kind) {
    case kMergePitch: return {lastPitch[channelIndex], lastPitchRow[channelIndex]};
    case kMergePan: return {lastPan[channelIndex], lastPanRow[channelIndex]};
    default: return {lastMod[channelIndex], lastModRow[channelIndex]};
  }
}

void MIDIfile::remember(int kind, int channelIndex, GridEvent* e, const PatternBlock* block,
                        int row) {
  MergeRef m = mergeRef(kind, channelIndex);
  m.entry = e;
  m.where = GridPosition{block, row};
  mergesSet_ |= uint64_t{1} << (kind * kMidiChannels + channelIndex);
}

// Looks only at the entries that are set: usually none or a few, never all 48 for each event.
void MIDIfile::forgetMergesOutside(const PatternBlock* block, int row) {
  for (uint64_t set = mergesSet_; set != 0; set &= set - 1) {
    int bit = std::countr_zero(set);
    MergeRef m = mergeRef(bit / kMidiChannels, bit % kMidiChannels);
    if (m.where.block != block || m.where.row != row) {
      m.entry = nullptr;
      mergesSet_ &= ~(uint64_t{1} << bit);
    }
  }
}

void MIDIfile::forgetAllMerges() {
  for (uint64_t set = mergesSet_; set != 0; set &= set - 1) {
    int bit = std::countr_zero(set);
    mergeRef(bit / kMidiChannels, bit % kMidiChannels).entry = nullptr;
  }
  mergesSet_ = 0;
}

void MIDIfile::addEvent(PatternBlock* block, int row, int channel, int type, int byte1,
                        int byte2) {
  if (type == 11 && byte1 == 1) ++stats->modulation;
  if (type == 11 && byte1 == 7) ++stats->volume;
  if (type == 11 && byte1 == 10) ++stats->pan;
  if (type == 11 && byte1 == 11) ++stats->expression;
  if (type == 9 && byte2 != 0) ++stats->notes;
  if (type == 14) ++stats->pitch;
  if (channel >= 1 && channel <= kMidiChannels) {
    channelMask |= static_cast<uint16_t>(1u << (channel - 1));
  }
  if (!block || row < 0 || row >= kRowsPerPattern) return;

  int kind = channel >= 1 && channel <= kMidiChannels ? mergeKindOf(type, byte1) : -1;
  if (kind >= 0) {
    MergeRef m = mergeRef(kind, channel - 1);
    if (m.entry) {
      m.entry->data2 = static_cast<uint8_t>(byte2);
      return;
    }
  }
  if (grid.entries() >= gridBudget_) throw std::bad_alloc();  // the grid's budget is spent
  GridEvent& e = grid.add(*block, row,
                          GridEvent{static_cast<uint8_t>(channel), static_cast<uint8_t>(type),
                                    static_cast<uint8_t>(byte1), static_cast<uint8_t>(byte2),
                                    nullptr});
  if (kind >= 0) remember(kind, channel - 1, &e, block, row);
}
