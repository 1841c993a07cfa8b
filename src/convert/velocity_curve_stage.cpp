// The VelocityCurve extension: notes and held notes take their level from the General MIDI
// curve instead of the linear one.
#include <memory>

#include "convert/conv_xm.h"

namespace {
class VelocityCurveStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  bool beforePass() override {
    conv.curve = &gmCurve();
    return true;
  }
};
}  // namespace

std::unique_ptr<ConvStage> makeVelocityCurveStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<VelocityCurveStage>(conv, clock);
}
