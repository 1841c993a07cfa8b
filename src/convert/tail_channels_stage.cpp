// The TailChannels extension: Auto adds channels for the release tails to the count the notes
// need, keeping it even and within 32.
#include <algorithm>
#include <memory>

#include "convert/conv_xm.h"

namespace {
class TailChannelsStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  int channelCount(int count) override {
    int extra = conv.midi.extensions().get(Ext::TailChannels);
    return std::min(kMaxXmChannels, count + extra + (extra & 1));
  }
};
}  // namespace

std::unique_ptr<ConvStage> makeTailChannelsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<TailChannelsStage>(conv, clock);
}
