// The DefaultProgram extension: a channel's notes before its first program change play program
// 0, as General MIDI players play them (the drum channel plays the kit without it).
#include <memory>

#include "convert/conv_xm.h"

namespace {
class DefaultProgramStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void noInstrument(int k) override {
    if (!conv.midiChannels[k - 1].programmed) conv.programChange(k, 0);
  }
};
}  // namespace

std::unique_ptr<ConvStage> makeDefaultProgramStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<DefaultProgramStage>(conv, clock);
}
