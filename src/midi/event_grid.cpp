// The quantised event grid of MIDIfile: pattern blocks, row lists, counters and merge memory.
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

// Entries live in chunks, so they go with the chunks; the blocks are freed one by one.
void MIDIfile::freeGrid() {
  for (PatternBlock* block = firstBlock; block;) {
    PatternBlock* next = block->next;
    delete block;
    block = next;
  }
  eventChunks_.clear();
  firstBlock = lastBlock_ = nullptr;
  patternCount = 0;
  for (PatternBlock*& b : blockIndex_) b = nullptr;
  rowTails_.clear();
  tailsBlock_ = nullptr;
  tails_ = nullptr;
  gridEntries_ = 0;
  noteLateness.clear();
  tempoMap.clear();
  forgetAllMerges();
}

// A zeroed entry from the current chunk, or from a new one when it is used up. Throws
// std::bad_alloc like a single allocation would.
GridEvent* MIDIfile::newEvent() {
  if (eventChunks_.empty() || eventChunks_.back().size() == eventChunks_.back().capacity()) {
    std::size_t last = eventChunks_.empty() ? 0 : eventChunks_.back().capacity();
    std::vector<GridEvent> chunk;
    chunk.reserve(last == 0 ? kFirstChunk : std::min(2 * last, kLargestChunk));
    eventChunks_.push_back(std::move(chunk));
  }
  return &eventChunks_.back().emplace_back();
}

// Appends a zeroed block at the end of the list. Past the grid's limit the block is still
// made and linked (tests build grids by hand) but blockAt never asks for one.
PatternBlock* MIDIfile::newBlock() {
  auto owned = std::make_unique<PatternBlock>();
  rowTails_[owned.get()] = {};
  PatternBlock* block = owned.release();
  if (patternCount < kMaxGridPatterns) blockIndex_[patternCount] = block;
  if (lastBlock_) {
    lastBlock_->next = block;
  } else {
    firstBlock = block;
  }
  lastBlock_ = block;
  ++patternCount;
  return block;
}

PatternBlock* MIDIfile::blockAt(uint32_t n) {
  uint32_t wanted = n < kMaxGridPatterns ? n : kMaxGridPatterns - 1;
  while (patternCount <= wanted) newBlock();
  if (n >= kMaxGridPatterns) return nullptr;
  return blockIndex_[n];
}

// The remembered row tails of a block of the grid, null for any other block. Events mostly
// follow each other in one block, so the last answer is kept.
std::array<GridEvent*, kRowsPerPattern>* MIDIfile::rowTailsOf(const PatternBlock* block) {
  if (block != tailsBlock_ || !tails_) {
    auto known = rowTails_.find(block);
    tailsBlock_ = block;
    tails_ = known != rowTails_.end() ? &known->second : nullptr;
  }
  return tails_;
}

// Links e at the tail of the row's list. For the grid's own blocks the walk starts at the
// remembered tail, so a crowded row costs nothing more per entry; other blocks are walked.
void MIDIfile::appendToRow(PatternBlock* block, int row, GridEvent* e) {
  std::array<GridEvent*, kRowsPerPattern>* tails = rowTailsOf(block);
  GridEvent** link = &block->rows[row];
  if (tails && (*tails)[row]) link = &(*tails)[row]->next;
  while (*link) link = &(*link)->next;
  *link = e;
  if (tails) (*tails)[row] = e;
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
  if (gridEntries_ >= gridBudget_) throw std::bad_alloc();  // the grid's budget is spent
  ++gridEntries_;
  GridEvent* e = newEvent();
  *e = GridEvent{static_cast<uint8_t>(channel), static_cast<uint8_t>(type),
                 static_cast<uint8_t>(byte1), static_cast<uint8_t>(byte2), nullptr};
  appendToRow(block, row, e);
  if (kind >= 0) remember(kind, channel - 1, e, block, row);
}
