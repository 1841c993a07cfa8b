// The converter's side of the extensions: which stages run, and the hooks through which the
// pass reaches them. With every extension off startExtensions leaves ext_ empty and the pass
// never comes here.
#include <algorithm>

#include "convert/conv_xm.h"
#include "convert/extension_stages.h"

namespace {
constexpr int kNoteDelayHigh = 0xD0;  // EDx
constexpr int kMaxSpeed = 31;
constexpr int kMaxDelay = 15;

void setEffect(PatternCell& cell, int type, int parameter) {
  cell.effect = static_cast<uint8_t>(type);
  cell.parameter = static_cast<uint8_t>(parameter + 1);
}
}  // namespace

void ConvXM::startExtensions() {
  const Extensions& x = midi.extensions();
  ext_.reset();
  if (!x.any()) return;
  ext_ = std::make_unique<ExtensionStages>();
  ext_->curve = x.on(Ext::VelocityCurve) ? &gmCurve() : &linearCurve();
  if (x.on(Ext::SustainPedal)) ext_->pedal.emplace();
  if (x.on(Ext::BendRange)) ext_->bend.emplace();
  if (x.on(Ext::ReleaseTails)) ext_->tails.emplace();
  ext_->noteDelay = x.on(Ext::NoteDelay);
  if (x.on(Ext::ExactTempo)) {
    std::size_t rows = static_cast<std::size_t>(midi.patternCount) * kRowsPerPattern;
    ext_->plan = planTempo(midi.tempoMap, midi.division, midi.ticksPerPattern, rows,
                           x.get(Ext::OutputRate));
  }
  ext_->speed = initialSpeed();
  if (plansTempo()) ext_->written = ext_->plan->rows.front();
}

bool ConvXM::plansTempo() const { return ext_ && ext_->plan && !ext_->plan->rows.empty(); }

const VolumeCurve& ConvXM::curve() const { return ext_ ? *ext_->curve : linearCurve(); }

// The pedal stage first (it may hold the event back or add released note-offs), then the
// extensions that take over an event from the plain dispatch.
void ConvXM::routeEvent(int j, int r, const GridEvent& event) {
  ext_->row = static_cast<int64_t>(j) * kRowsPerPattern + r;
  if (!ext_->pedal) {
    extendedDispatch(j, r, event);
    return;
  }
  ext_->pedal->route(event, [&](const GridEvent& e) { extendedDispatch(j, r, e); });
}

void ConvXM::extendedDispatch(int j, int r, const GridEvent& event) {
  if (event.type == 15 && plansTempo()) return;  // the plan keeps the clock instead
  if (ext_->bend && event.type == 11) ext_->bend->controller(event.channel, event.data1,
                                                             event.data2);
  if (ext_->bend && event.type == 14) {
    if (!calcMode && settings.pitch && event.channel >= 1 && event.channel <= kMidiChannels) {
      bendChange(event.channel, event.data1, event.data2);
    }
    return;
  }
  if (ext_->noteDelay && event.type == 9) {
    auto found = midi.noteLateness.find(&event);
    ext_->lateness = found == midi.noteLateness.end() ? 0 : found->second;
  }
  dispatch(j, r, event);
  ext_->lateness = 0;
}

// -2 when the plain choice applies; otherwise the tail policy's channel or -1.
int ConvXM::chooseTailChannel(int k, int j, int r) {
  if (!ext_->tails) return -2;
  uint32_t mask = settings.cflags[k - 1];
  int found = ext_->tails->choose(width(), [&](int e) {
    return xmChannels[e].note == 0 && cellAt(j, r, e).note == 0 && (mask >> e & 1u);
  });
  if (found >= 0 && channelsUsed < found + 1) channelsUsed = static_cast<int16_t>(found + 1);
  return found;
}

void ConvXM::noteEnded(int e) {
  if (ext_->tails) ext_->tails->ended(e, ext_->row);
}

// A note-on that lies after its row's start is delayed by the ticks it is late, when that is
// at least one tick and less than the row.
void ConvXM::writeNoteDelay(PatternCell& cell) {
  if (!ext_->noteDelay || ext_->lateness == 0 || cell.effect != 0) return;
  // The plan's speed of this row: its change is written at the end of the row, after the note.
  auto row = static_cast<std::size_t>(ext_->row);
  int speed = plansTempo() && row < ext_->plan->rows.size() ? ext_->plan->rows[row].speed
                                                             : rowSpeed();
  int delay = (ext_->lateness * speed + 128) / 256;
  if (delay >= 1 && delay < speed && delay <= kMaxDelay) {
    setEffect(cell, kExtendedEffect, kNoteDelayHigh | delay);
  }
}

// The wheel's pitch in 1/64 semitone goes to the channel's sounding notes; a slide still on its
// way takes the new pitch as its goal instead of queueing behind it.
void ConvXM::bendChange(int k, int lsb, int msb) {
  int pitch = ext_->bend->target(k, lsb, msb);
  midiChannels[k - 1].pitch = static_cast<int16_t>(pitch);
  for (int e = 0; e < width(); ++e) {
    XmChannelState& x = xmChannels[e];
    if (x.note == 0 || x.midiChannel != k) continue;
    bool merged = false;
    for (QueuedEffect& slot : x.queue.slots) {
      if (slot.type == kPortaUp) {
        slot.value = static_cast<int16_t>(pitch);
        merged = true;
        break;
      }
    }
    if (!merged) x.queue.append(kPortaUp, static_cast<int16_t>(pitch));
  }
}

// One row of the slide toward the queued pitch (the entry stays queued until the pitch is
// reached); false when bends are not this extension's.
bool ConvXM::writeBendSlide(PatternCell& cell, XmChannelState& x, const QueuedEffect& q) {
  if (!ext_->bend) return false;
  Slide s = slideToward(q.value - x.pitch, rowSpeed());
  if (s.effect == 0) {
    x.pitch = q.value;
    return true;
  }
  setEffect(cell, s.effect, s.parameter);
  x.pitch = static_cast<int16_t>(x.pitch + s.moved);
  return true;
}

// Writes a speed or BPM change of the plan into free effect columns of the row, channels
// without a note first, from the last channel down; what finds no room waits for the next row.
void ConvXM::writePlannedTempo(int j, int r) {
  if (!settings.tempo) return;
  std::size_t g = static_cast<std::size_t>(j) * kRowsPerPattern + r;
  if (g >= ext_->plan->rows.size()) return;
  const RowTempo want = ext_->plan->rows[g];
  RowTempo& now = ext_->written;
  for (int pass = 0; pass < 2; ++pass) {
    for (int e = width() - 1; e >= 0; --e) {
      PatternCell& cell = cellAt(j, r, e);
      bool idle = xmChannels[e].note == 0 && xmChannels[e].queue.slots[0].type == 0;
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
}

// Follows the set-speed effects of the row, for the stages that depend on the speed.
void ConvXM::trackSpeed(int j, int r) {
  for (int e = 0; e < width(); ++e) {
    const PatternCell& cell = cellAt(j, r, e);
    int parameter = cell.parameter - 1;
    if (cell.effect == kSetSpeedBpm && parameter >= 1 && parameter <= kMaxSpeed) {
      ext_->speed = parameter;
    }
  }
}

int ConvXM::rowSpeed() const { return plansTempo() ? ext_->written.speed : ext_->speed; }

// The speed the module starts with: the plan's, or that of the grid's first tempo entry, or the
// default speed 2.
int ConvXM::initialSpeed() const {
  if (plansTempo()) return ext_->plan->rows.front().speed;
  for (const PatternBlock* block = midi.firstBlock; block; block = block->next) {
    for (const GridEvent* head : block->rows) {
      for (const GridEvent* e = head; e; e = e->next) {
        if (e->type == 15 && e->channel == 0) {
          return findSpeedAndBpm(e->data1 * 256 + e->data2).speed;
        }
      }
    }
  }
  return 2;
}

void ConvXM::setPlannedDefaults() {
  const RowTempo start = ext_->plan->rows.front();
  header.set(XmModuleHeader::kTempo, start.speed);
  header.set(XmModuleHeader::kBpm, start.bpm);
}

// Auto with the TailChannels extension: the channels the notes need and the extra ones, kept
// even and within 32.
int16_t ConvXM::withTailChannels(int16_t count) const {
  int extra = midi.extensions().get(Ext::TailChannels);
  if (extra == 0) return count;
  int n = std::min(kMaxXmChannels, count + extra + (extra & 1));
  return static_cast<int16_t>(n);
}

void ConvXM::setEnvelopeTickRate(double setTicksPerSecond) {
  double moduleRate = 0.4 * header.get(XmModuleHeader::kBpm);
  if (setTicksPerSecond > 0 && moduleRate > 0) envelopeFactor = moduleRate / setTicksPerSecond;
}
