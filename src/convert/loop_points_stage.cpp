// The LoopPoints extension in the pass: the song's loop becomes the module's. The order list
// ends before the loop end's row and restarts at the loop start, a pattern split in two where
// the start falls inside it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "convert/conv_xm.h"
#include "convert/game_music.h"

namespace {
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

// The row after the last row of the grid that holds an entry; null place when that is past the
// grid's last row.
std::optional<GridPlace> afterLastEvent(const MIDIfile& midi) {
  for (int j = midi.patternCount() - 1; j >= 0; --j) {
    for (int r = kRowsPerPattern - 1; r >= 0; --r) {
      if (midi.grid[j].rows[r].empty()) continue;
      if (j == midi.patternCount() - 1 && r == kRowsPerPattern - 1) return {};
      return r + 1 < kRowsPerPattern ? GridPlace{j, r + 1} : GridPlace{j + 1, 0};
    }
  }
  return {};
}

class LoopPointsStage : public ConvStage {
public:
  LoopPointsStage(ConvXM& conv, StageClock& clock);
  bool beforePass() override;
  int songPatterns(int count) override;
  void beforeRow(int j, int r) override;
  void endOfPass() override;

private:
  int cutSongAt(const GridPlace& at);
  void writeLoopKeyOffs(int restart);
  void restateTempoAtRestart(int restart, int length);
  bool on() const { return !conv.calcMode; }
  LoopPoints loop_;
  // Where the song ends: before the loop end's row, or for a loop without an end after the
  // last row that holds an event (not at the end of that row's pattern).
  std::optional<GridPlace> end_;
  uint32_t loopStartFree_ = 0;    // XM channels free when the loop start's row begins
  uint32_t loopEndSounding_ = 0;  // XM channels sounding when the song's end row begins
};

LoopPointsStage::LoopPointsStage(ConvXM& c, StageClock& k)
    : ConvStage(c, k), loop_(findLoopPoints(c.midi)) {
  if (loop_.hasEnd) {
    end_ = loop_.end;
  } else if (loop_.hasStart) {
    end_ = afterLastEvent(c.midi);
    if (end_ && end_->rowIndex() <= loop_.start.rowIndex()) end_.reset();
  }
}

bool LoopPointsStage::beforePass() {
  if (on()) conv.gameStats.loop = loop_;
  return true;
}

// The order list is cut at the song's end before the pattern limit applies.
int LoopPointsStage::songPatterns(int count) {
  if (!end_) return count;
  return std::min(count, end_->row > 0 ? end_->pattern + 1 : end_->pattern);
}

// Before the rows of the loop start (the song's start for a loop with an end only) and of the
// song's end are converted: which XM channels are free at the start, which still sound at the end.
void LoopPointsStage::beforeRow(int j, int r) {
  if (!on()) return;
  const LoopPoints& loop = conv.gameStats.loop;
  bool looped = loop.hasStart || loop.hasEnd;
  for (int e = 0; e < conv.width(); ++e) {
    bool sounding = conv.xmChannels[e].note != 0;
    if (looped && GridPlace{j, r} == loop.start && !sounding) loopStartFree_ |= 1u << e;
    if (end_ && GridPlace{j, r} == *end_ && sounding) loopEndSounding_ |= 1u << e;
  }
}

// Ends the order list before the loop end's row and splits the loop start's pattern so that the
// restart position begins exactly at its row. Runs after the pass, before patterns are shared.
void LoopPointsStage::endOfPass() {
  const LoopPoints& loop = conv.gameStats.loop;
  int length = conv.midi.patternCount();
  if (end_) length = cutSongAt(*end_);
  int restart = 0;
  if ((loop.hasStart || loop.hasEnd) && loop.start.pattern < length) {
    restart = loop.start.pattern;
    if (loop.start.row > 0) {
      conv.patterns.split(loop.start.pattern, loop.start.row, conv.width());
      ++length;
      ++restart;
    }
    writeLoopKeyOffs(restart);
    restateTempoAtRestart(restart, length);
  }
  XmModuleHeader& header = conv.header;
  for (int x = 0; x < 256; ++x) {
    header.bytes[XmModuleHeader::kOrder + x] = static_cast<uint8_t>(x < length ? x : 0);
  }
  header.set(XmModuleHeader::kSongLength, static_cast<uint16_t>(length));
  header.set(XmModuleHeader::kPatterns, static_cast<uint16_t>(length));
  header.set(XmModuleHeader::kRestart, static_cast<uint16_t>(restart));
  conv.stats.length = conv.stats.patterns = static_cast<int16_t>(length);
  conv.gameStats.looped = loop.hasStart || loop.hasEnd;
  conv.gameStats.restartPosition = restart;
  conv.gameStats.songLength = length;
}

// The song ends before the row at: that row's pattern keeps the rows before it (or is dropped
// when at is its first row) and the patterns after it are released. Answers the new length.
int LoopPointsStage::cutSongAt(const GridPlace& at) {
  int length = songPatterns(static_cast<int>(conv.patterns.size()));
  Pattern& last = conv.patterns[length - 1];
  if (at.row > 0 && at.pattern == length - 1) {
    std::size_t w = static_cast<std::size_t>(conv.width());
    std::memset(&last.cells[at.row * w], 0, (kRowsPerPattern - at.row) * w * sizeof(PatternCell));
    last.rows = at.row;
  }
  conv.patterns.truncate(length);
  return length;
}

// The module keeps the speed and BPM of the loop end when it jumps back; where they differ from
// those in effect at the loop start, the restart row sets them again in free effect columns (on
// the first pass this changes nothing, as they are in effect there already).
void LoopPointsStage::restateTempoAtRestart(int restart, int length) {
  Clock play{conv.header.get(XmModuleHeader::kTempo), conv.header.get(XmModuleHeader::kBpm)};
  Clock atStart = play;
  bool setsSpeed = false, setsBpm = false;
  int w = conv.width();
  for (int x = 0; x < length && x < static_cast<int>(conv.patterns.size()); ++x) {
    const Pattern& p = conv.patterns[x];
    for (int r = 0; r < p.rows; ++r) {
      if (x == restart && r == 0) atStart = play;
      for (int e = 0; e < w; ++e) {
        const PatternCell& cell = p.cells[static_cast<std::size_t>(r) * w + e];
        if (x == restart && r == 0 && cell.effect == kSetSpeedBpm && cell.parameter > 0) {
          (cell.parameter - 1 < kFirstBpm ? setsSpeed : setsBpm) = true;
        }
        play.play(cell);
      }
    }
  }
  int wanted[2] = {play.speed != atStart.speed && !setsSpeed ? atStart.speed : -1,
                   play.bpm != atStart.bpm && !setsBpm ? atStart.bpm : -1};
  Pattern& start = conv.patterns[restart];
  for (int value : wanted) {
    for (int e = 0; e < w && value >= 0; ++e) {
      PatternCell& cell = start.cells[e];
      if (cell.effect != 0) continue;
      cell.effect = kSetSpeedBpm;
      cell.parameter = static_cast<uint8_t>(value + 1);
      value = -1;
    }
  }
}

// A note still sounding at the loop end would ring on into the loop: on a channel that is free
// at the loop start, a key-off in the restart row ends it (and does nothing the first time).
void LoopPointsStage::writeLoopKeyOffs(int restart) {
  uint32_t channels = loopStartFree_ & loopEndSounding_;
  Pattern* p = conv.patterns.at(restart);
  for (int e = 0; e < conv.width() && p; ++e) {
    PatternCell& cell = p->cells[e];
    if ((channels >> e & 1u) && cell.note == 0) cell.note = kKeyOffNote;
  }
}
}  // namespace

std::unique_ptr<ConvStage> makeLoopPointsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<LoopPointsStage>(conv, clock);
}
