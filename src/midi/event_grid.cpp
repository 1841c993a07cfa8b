// The quantised event grid of MIDIfile: pattern blocks, row lists, counters and merge memory.
#include <cstring>
#include <new>

#include "midi/midi_file.h"

MIDIfile::MIDIfile(const ConvSettings& settings, const Extensions& extensions)
    : stats(std::make_unique<MidiStats>()), settings_(settings), extensions_(extensions) {
  std::memset(stats.get(), 0, sizeof(MidiStats));
}

MIDIfile::~MIDIfile() { freeGrid(); }

void MIDIfile::freeGrid() {
  for (PatternBlock* block = firstBlock; block;) {
    for (GridEvent* head : block->rows) {
      for (GridEvent* e = head; e;) {
        GridEvent* next = e->next;
        delete e;
        e = next;
      }
    }
    PatternBlock* next = block->next;
    delete block;
    block = next;
  }
  firstBlock = lastBlock_ = nullptr;
  patternCount = 0;
  for (PatternBlock*& b : blockIndex_) b = nullptr;
  rowTails_.clear();
  gridEntries_ = 0;
  noteLateness.clear();
  tempoMap.clear();
  forgetAllMerges();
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

// Links e at the tail of the row's list. For the grid's own blocks the walk starts at the
// remembered tail, so a crowded row costs nothing more per entry; other blocks are walked.
void MIDIfile::appendToRow(PatternBlock* block, int row, GridEvent* e) {
  auto known = rowTails_.find(block);
  GridEvent** link = &block->rows[row];
  if (known != rowTails_.end() && known->second[row]) link = &known->second[row]->next;
  while (*link) link = &(*link)->next;
  *link = e;
  if (known != rowTails_.end()) known->second[row] = e;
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

void MIDIfile::forgetMergesOutside(const PatternBlock* block, int row) {
  for (int c = 0; c < kMidiChannels; ++c) {
    for (int kind = 0; kind < kMergeKinds; ++kind) {
      MergeRef m = mergeRef(kind, c);
      if (m.entry && (m.where.block != block || m.where.row != row)) m.entry = nullptr;
    }
  }
}

void MIDIfile::forgetAllMerges() {
  for (int c = 0; c < kMidiChannels; ++c) {
    for (int kind = 0; kind < kMergeKinds; ++kind) mergeRef(kind, c).entry = nullptr;
  }
}

void MIDIfile::addEvent(PatternBlock* block, int row, int channel, int type, int data1,
                        int data2) {
  if (type == 11 && data1 == 1) ++stats->modulation;
  if (type == 11 && data1 == 7) ++stats->volume;
  if (type == 11 && data1 == 10) ++stats->pan;
  if (type == 11 && data1 == 11) ++stats->expression;
  if (type == 9 && data2 != 0) ++stats->notes;
  if (type == 14) ++stats->pitch;
  if (channel >= 1 && channel <= kMidiChannels) {
    channelMask |= static_cast<uint16_t>(1u << (channel - 1));
  }
  if (!block || row < 0 || row >= kRowsPerPattern) return;

  int kind = channel >= 1 && channel <= kMidiChannels ? mergeKindOf(type, data1) : -1;
  if (kind >= 0) {
    MergeRef m = mergeRef(kind, channel - 1);
    if (m.entry) {
      m.entry->data2 = static_cast<uint8_t>(data2);
      return;
    }
  }
  if (gridEntries_ >= kMaxGridEntries) throw std::bad_alloc();  // the grid's budget is spent
  ++gridEntries_;
  GridEvent* e = new GridEvent{static_cast<uint8_t>(channel), static_cast<uint8_t>(type),
                               static_cast<uint8_t>(data1), static_cast<uint8_t>(data2), nullptr};
  appendToRow(block, row, e);
  if (kind >= 0) {
    MergeRef m = mergeRef(kind, channel - 1);
    m.entry = e;
    m.where = GridPosition{block, row};
  }
}
