// Finding a song's loop in its markers and controllers, and making the module loop there: the
// order list ends at the loop end and restarts at the loop start, a pattern split in two where
// the start falls inside it.
#include <algorithm>
#include <cstring>

#include "convert/conv_xm.h"
#include "convert/game_music.h"

namespace {
constexpr int kLoopStartRpg = 111;   // RPG Maker: loop start, the song loops at its end
constexpr int kLoopStartEmidi = 116; // EMIDI track loop start
constexpr int kLoopEndEmidi = 117;   // EMIDI track loop end
constexpr uint8_t kKeyOff = 97;
constexpr int kFirstBpm = 32;  // effect F: parameters below set the speed, from here the BPM

// Speed and BPM as the rows played so far have left them.
struct Clock {
  int speed, bpm;
  void play(const PatternCell& cell) {
    if (cell.effect != kSetSpeedBpm || cell.parameter == 0) return;
    int p = cell.parameter - 1;
    (p < kFirstBpm ? speed : bpm) = p;
  }
};

// Keeps the earliest candidate; among candidates on one row the first one read.
void keepEarliest(bool& has, GridPlace& place, std::string& mark, const GridPlace& found,
                  const char* name) {
  if (has && place.rowIndex() <= found.rowIndex()) return;
  has = true;
  place = found;
  mark = name;
}
}  // namespace

int foldIntoXmRange(int note) {
  while (note >= 96) note -= 12;
  return note;
}

BarBeat barBeatOf(const GridPlace& place, int quantize) {
  int q = std::clamp(quantize, 0, 3);
  int rowsPerBeat = 16 >> q, rowsPerBar = 64 >> q;
  int rows = place.rowIndex();
  return BarBeat{rows / rowsPerBar + 1, rows % rowsPerBar / rowsPerBeat + 1};
}

LoopPoints findLoopPoints(const MIDIfile& midi) {
  LoopPoints p;
  std::vector<std::pair<GridPlace, std::string>> ends;
  for (const LoopMarker& m : midi.loopMarkers) {
    GridPlace at{m.pattern, m.row};
    if (m.start) keepEarliest(p.hasStart, p.start, p.startMark, at, "loopStart");
    if (!m.start) ends.emplace_back(at, "loopEnd");
  }
  int j = 0;
  for (const PatternBlock* block = midi.firstBlock; block; block = block->next, ++j) {
    for (int r = 0; r < kRowsPerPattern; ++r) {
      for (const GridEvent* e = block->rows[r]; e; e = e->next) {
        if (e->type != 11 || e->channel < 1) continue;
        GridPlace at{j, r};
        if (e->data1 == kLoopStartRpg) keepEarliest(p.hasStart, p.start, p.startMark, at, "CC111");
        if (e->data1 == kLoopStartEmidi) {
          keepEarliest(p.hasStart, p.start, p.startMark, at, "CC116");
        }
        if (e->data1 == kLoopEndEmidi) ends.emplace_back(at, "CC117");
      }
    }
  }
  int after = p.hasStart ? p.start.rowIndex() : 0;
  for (const auto& [at, name] : ends) {
    if (at.rowIndex() > after) keepEarliest(p.hasEnd, p.end, p.endMark, at, name.c_str());
  }
  return p;
}

// Before the rows of the loop start (the song's start for a loop with an end only) and of the
// loop end are converted: which XM channels are free at the start, which still sound at the end.
void ConvXM::noteLoopRow(int j, int r) {
  const LoopPoints& loop = gameStats.loop;
  bool looped = loop.hasStart || loop.hasEnd;
  for (int e = 0; e < width(); ++e) {
    bool sounding = xmChannels[e].note != 0;
    if (looped && GridPlace{j, r} == loop.start && !sounding) loopStartFree_ |= 1u << e;
    if (loop.hasEnd && GridPlace{j, r} == loop.end && sounding) loopEndSounding_ |= 1u << e;
  }
}

// Ends the order list before the loop end's row and splits the loop start's pattern so that the
// restart position begins exactly at its row. Runs after the pass, before patterns are shared.
void ConvXM::applyLoop() {
  const LoopPoints& loop = gameStats.loop;
  int length = midi.patternCount;
  if (loop.hasEnd) length = cutSongAt(loop.end);
  int restart = 0;
  if ((loop.hasStart || loop.hasEnd) && loop.start.pattern < length) {
    restart = loop.start.pattern;
    if (loop.start.row > 0) {
      splitPatternAt(loop.start.pattern, loop.start.row);
      ++length;
      ++restart;
    }
    writeLoopKeyOffs(restart);
    restateTempoAtRestart(restart, length);
  }
  for (int x = 0; x < 256; ++x) {
    header.bytes[XmModuleHeader::kOrder + x] = static_cast<uint8_t>(x < length ? x : 0);
  }
  header.set(XmModuleHeader::kSongLength, static_cast<uint16_t>(length));
  header.set(XmModuleHeader::kPatterns, static_cast<uint16_t>(length));
  header.set(XmModuleHeader::kRestart, static_cast<uint16_t>(restart));
  stats.length = stats.patterns = static_cast<int16_t>(length);
  gameStats.looped = loop.hasStart || loop.hasEnd;
  gameStats.restartPosition = restart;
  gameStats.songLength = length;
}

// The index of the pattern list follows the list again after a cut or a split.
void ConvXM::reindexPatterns() {
  patternIndex_.clear();
  for (PatternNode* node = patterns; node; node = node->next) patternIndex_.push_back(node);
}

// The song ends before the row at: that row's pattern keeps the rows before it (or is dropped
// when at is its first row) and the patterns after it are released. Answers the new length.
int ConvXM::cutSongAt(const GridPlace& at) {
  int length = at.row > 0 ? at.pattern + 1 : at.pattern;
  PatternNode* last = patternAt(length - 1);
  if (at.row > 0) {
    std::size_t w = static_cast<std::size_t>(width());
    std::memset(&last->cells[at.row * w], 0, (kRowsPerPattern - at.row) * w * sizeof(PatternCell));
    last->rows = at.row;
  }
  for (PatternNode* node = last->next; node;) {
    PatternNode* next = node->next;
    delete node;
    node = next;
  }
  last->next = nullptr;
  reindexPatterns();
  return length;
}

// Pattern j becomes its rows before row r, and a new pattern after it holds the rest.
void ConvXM::splitPatternAt(int j, int r) {
  PatternNode* a = patternAt(j);
  PatternNode* b = newPattern();
  if (!a || !b) {
    delete b;
    return;
  }
  std::size_t w = static_cast<std::size_t>(width());
  std::size_t moved = static_cast<std::size_t>(a->rows - r) * w;
  std::memcpy(&b->cells[0], &a->cells[r * w], moved * sizeof(PatternCell));
  std::memset(&a->cells[r * w], 0, moved * sizeof(PatternCell));
  b->rows = a->rows - r;
  a->rows = r;
  b->next = a->next;
  a->next = b;
  reindexPatterns();
}

// The module keeps the speed and BPM of the loop end when it jumps back; where they differ from
// those in effect at the loop start, the restart row sets them again in free effect columns (on
// the first pass this changes nothing, as they are in effect there already).
void ConvXM::restateTempoAtRestart(int restart, int length) {
  Clock clock{header.get(XmModuleHeader::kTempo), header.get(XmModuleHeader::kBpm)};
  Clock atStart = clock;
  bool setsSpeed = false, setsBpm = false;
  int w = width();
  int x = 0;
  for (PatternNode* node = patterns; node && x < length; node = node->next, ++x) {
    for (int r = 0; r < node->rows; ++r) {
      if (x == restart && r == 0) atStart = clock;
      for (int e = 0; e < w; ++e) {
        const PatternCell& cell = node->cells[static_cast<std::size_t>(r) * w + e];
        if (x == restart && r == 0 && cell.effect == kSetSpeedBpm && cell.parameter > 0) {
          (cell.parameter - 1 < kFirstBpm ? setsSpeed : setsBpm) = true;
        }
        clock.play(cell);
      }
    }
  }
  int wanted[2] = {clock.speed != atStart.speed && !setsSpeed ? atStart.speed : -1,
                   clock.bpm != atStart.bpm && !setsBpm ? atStart.bpm : -1};
  PatternNode* node = patternAt(restart);
  for (int value : wanted) {
    for (int e = 0; e < w && value >= 0; ++e) {
      PatternCell& cell = node->cells[e];
      if (cell.effect != 0) continue;
      cell.effect = kSetSpeedBpm;
      cell.parameter = static_cast<uint8_t>(value + 1);
      value = -1;
    }
  }
}

// A note still sounding at the loop end would ring on into the loop: on a channel that is free
// at the loop start, a key-off in the restart row ends it (and does nothing the first time).
void ConvXM::writeLoopKeyOffs(int restart) {
  uint32_t channels = loopStartFree_ & loopEndSounding_;
  PatternNode* node = patternAt(restart);
  for (int e = 0; e < width() && node; ++e) {
    PatternCell& cell = node->cells[e];
    if ((channels >> e & 1u) && cell.note == 0) cell.note = kKeyOff;
  }
}
