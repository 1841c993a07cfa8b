// The SustainPedal extension in the pass: every event goes through the pedal stage first, which
// holds note-offs while a pedal is down and lets them go when it is released.
#include <memory>

#include "convert/conv_xm.h"
#include "convert/pedal_stage.h"

namespace {
class SustainPedalStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void route(const GridEvent& event, const EventSink& next) override {
    pedal_.route(event, [&next](const GridEvent& e) { next(e); });
  }

private:
  PedalStage pedal_;
};
}  // namespace

std::unique_ptr<ConvStage> makeSustainPedalStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<SustainPedalStage>(conv, clock);
}
