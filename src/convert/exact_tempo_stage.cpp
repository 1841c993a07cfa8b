// The ExactTempo extension in the pass: the tempo plan replaces the tempo entries of the grid,
// its speed and BPM changes go into free effect columns row by row, and its first row's speed
// and BPM become the module's defaults.
#include <memory>

#include "convert/conv_xm.h"
#include "convert/tempo_planner.h"

namespace {
class ExactTempoStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  bool beforePass() override;
  void route(const GridEvent& event, const EventSink& next) override {
    if (event.type == 15 && planned()) return;  // the plan keeps the clock instead
    next(event);
  }
  void beforeRowEffects(int j, int r) override;
  void endOfPass() override;

private:
  bool planned() const { return !plan_.rows.empty(); }
  TempoPlan plan_;
};

bool ExactTempoStage::beforePass() {
  const MIDIfile& midi = conv.midi;
  std::size_t rows = static_cast<std::size_t>(midi.patternCount()) * kRowsPerPattern;
  plan_ = planTempo(midi.tempoMap, midi.division, midi.ticksPerPattern, rows,
                    midi.extensions().get(Ext::OutputRate));
  if (planned()) {
    clock.plan = &plan_;
    clock.written = plan_.rows.front();
  }
  return true;
}

// Writes a speed or BPM change of the plan into free effect columns of the row, channels
// without a note first, from the last channel down; what finds no room waits for the next row.
// The header's defaults are the plan's first row.
void ExactTempoStage::beforeRowEffects(int j, int r) {
  if (!planned() || !conv.settings.tempo) return;
  std::size_t g = static_cast<std::size_t>(j) * kRowsPerPattern + r;
  if (g >= plan_.rows.size()) return;
  const RowTempo want = plan_.rows[g];
  RowTempo& now = clock.written;
  // The first row states both, so that a player repeating the module from its start (every
  // player does at its end) plays it again at its own tempo, not at the tempo of the end.
  if (g == 0) now = RowTempo{0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    for (int e = conv.width() - 1; e >= 0; --e) {
      PatternCell& cell = conv.cellAt(j, r, e);
      const XmChannelState& x = conv.xmChannels[e];
      bool idle = x.note == 0 && x.queue.slots[0].type == 0;
      if (cell.effect != 0 || (pass == 0 && !idle)) continue;
      if (want.speed != now.speed) {
        setEffect(cell, kSetSpeedBpm, want.speed);
        now.speed = want.speed;
      } else if (want.bpm != now.bpm) {
        setEffect(cell, kSetSpeedBpm, want.bpm);
        now.bpm = want.bpm;
      }
    }
  }
  if (now.speed == 0) now.speed = want.speed;  // no room: the module plays the plan's anyway
  if (now.bpm == 0) now.bpm = want.bpm;
}

void ExactTempoStage::endOfPass() {
  if (!planned()) return;
  const RowTempo start = plan_.rows.front();
  conv.header.set(XmModuleHeader::kTempo, start.speed);
  conv.header.set(XmModuleHeader::kBpm, start.bpm);
}
}  // namespace

std::unique_ptr<ConvStage> makeExactTempoStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<ExactTempoStage>(conv, clock);
}
