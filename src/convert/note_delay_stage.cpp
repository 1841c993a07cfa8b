// The NoteDelay extension in the pass: a note-on that lies after its row's start is delayed by
// the ticks it is late (EDx), when that is at least one tick and less than the row.
#include <memory>

#include "convert/conv_xm.h"

namespace {
constexpr int kNoteDelayHigh = 0xD0;  // EDx
constexpr int kMaxDelay = 15;

class NoteDelayStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void route(const GridEvent& event, const EventSink& next) override;
  void notePlaced(const PlacedNote& note) override;

private:
  uint8_t lateness_ = 0;  // of the note-on being dispatched, 1/256 row
};

void NoteDelayStage::route(const GridEvent& event, const EventSink& next) {
  if (event.type == 9) {
    auto found = conv.midi.noteLateness.find(&event);
    lateness_ = found == conv.midi.noteLateness.end() ? 0 : found->second;
  }
  next(event);
  lateness_ = 0;
}

void NoteDelayStage::notePlaced(const PlacedNote& note) {
  PatternCell& cell = note.cell;
  if (conv.calcMode || lateness_ == 0 || cell.effect != 0) return;
  // The plan's speed of this row: its change is written at the end of the row, after the note.
  auto row = static_cast<std::size_t>(clock.row);
  int speed = clock.plan && row < clock.plan->rows.size() ? clock.plan->rows[row].speed
                                                          : clock.rowSpeed();
  int delay = (lateness_ * speed + 128) / 256;
  if (delay >= 1 && delay < speed && delay <= kMaxDelay) {
    setEffect(cell, kExtendedEffect, kNoteDelayHigh | delay);
  }
}
}  // namespace

std::unique_ptr<ConvStage> makeNoteDelayStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<NoteDelayStage>(conv, clock);
}
