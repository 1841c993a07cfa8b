// The quantised event grid of MIDIfile: pattern blocks, row lists, counters and merge memory.
#include <cstring>
#include <new>

#include "midi/midi_file.h"

MIDIfile::MIDIfile(const ConvSettings& settings)
    : stats(std::make_unique<MidiStats>()), settings_(settings) {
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
  forgetAllMerges();
}

PatternBlock* MIDIfile::newBlock() {
  PatternBlock* block = new PatternBlock{};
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
  // The last block is the common case: events arrive in time order within a track.
  if (n + 1 == patternCount) return lastBlock_;
  PatternBlock* block = firstBlock;
  for (uint32_t i = 0; i < n; ++i) block = block->next;
  return block;
}

int MIDIfile::mergeKindOf(int type, int data1) {
  if (type == 14) return kMergePitch;
  if (type == 11 && data1 == 10) return kMergePan;
  if (type == 11 && data1 == 1) return kMergeMod;
  return -1;
}

void MIDIfile::forgetMergesOutside(const PatternBlock* block, int row) {
  for (auto& channel : merges_) {
    for (MergeEntry& m : channel) {
      if (m.event && (m.block != block || m.row != row)) m = MergeEntry{};
    }
  }
}

void MIDIfile::forgetAllMerges() {
  for (auto& channel : merges_) {
    for (MergeEntry& m : channel) m = MergeEntry{};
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
  if (channel >= 1 && channel <= kMidiChannels) channelMask |= static_cast<uint16_t>(1u << (channel - 1));
  if (!block || row < 0 || row >= kRowsPerPattern) return;

  int kind = channel >= 1 && channel <= kMidiChannels ? mergeKindOf(type, data1) : -1;
  if (kind >= 0) {
    MergeEntry& m = merges_[channel - 1][kind];
    if (m.event) {
      m.event->data2 = static_cast<uint8_t>(data2);
      return;
    }
  }
  GridEvent* e = new GridEvent{static_cast<uint8_t>(channel), static_cast<uint8_t>(type),
                               static_cast<uint8_t>(data1), static_cast<uint8_t>(data2), nullptr};
  GridEvent** tail = &block->rows[row];
  while (*tail) tail = &(*tail)->next;
  *tail = e;
  if (kind >= 0) merges_[channel - 1][kind] = MergeEntry{e, block, row};
}
