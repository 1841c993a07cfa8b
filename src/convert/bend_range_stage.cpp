// The BendRange extension in the pass: registered parameter 0 sets each channel's bend range,
// and the wheel's pitch is reached by slides worked out for the speed of the row.
#include <memory>

#include "convert/bend_range.h"
#include "convert/conv_xm.h"

namespace {
class BendRangeStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void route(const GridEvent& event, const EventSink& next) override;
  bool writeSlide(PatternCell& cell, XmChannelState& x, const QueuedEffect& q) override;

private:
  void bendChange(int k, int lsb, int msb);
  BendRange bend_;
};

void BendRangeStage::route(const GridEvent& event, const EventSink& next) {
  if (event.type == 11) bend_.controller(event.channel, event.data1, event.data2);
  if (event.type != 14) {
    next(event);
    return;
  }
  if (!conv.calcMode && conv.settings.pitch && event.channel >= 1 &&
      event.channel <= kMidiChannels) {
    bendChange(event.channel, event.data1, event.data2);
  }
}

// The wheel's pitch in 1/64 semitone goes to the channel's sounding notes; a slide still on its
// way takes the new pitch as its goal instead of queueing behind it.
void BendRangeStage::bendChange(int k, int lsb, int msb) {
  int pitch = bend_.target(k, lsb, msb);
  conv.midiChannels[k - 1].pitch = static_cast<int16_t>(pitch);
  for (int e = 0; e < conv.width(); ++e) {
    XmChannelState& x = conv.xmChannels[e];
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

// One row of the slide toward the queued pitch (the entry stays queued until it is reached).
bool BendRangeStage::writeSlide(PatternCell& cell, XmChannelState& x, const QueuedEffect& q) {
  Slide s = slideToward(q.value - x.pitch, clock.rowSpeed());
  if (s.effect == 0) {
    x.pitch = q.value;
    return true;
  }
  setEffect(cell, s.effect, s.parameter);
  x.pitch = static_cast<int16_t>(x.pitch + s.moved);
  return true;
}
}  // namespace

std::unique_ptr<ConvStage> makeBendRangeStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<BendRangeStage>(conv, clock);
}
