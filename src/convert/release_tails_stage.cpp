// The ReleaseTails extension in the pass: a new note takes the free channel whose last note
// ended longest ago, so that release tails ring on.
#include <memory>

#include "convert/conv_xm.h"
#include "convert/tail_allocation.h"

namespace {
class ReleaseTailsStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  std::optional<int> chooseChannel(int k, int j, int r) override;
  void noteEnded(int e) override { tails_.ended(e, clock.row); }

private:
  TailAllocation tails_;
};

std::optional<int> ReleaseTailsStage::chooseChannel(int k, int j, int r) {
  if (conv.calcMode) return {};
  uint32_t mask = conv.settings.cflags[k - 1];
  int found = tails_.choose(conv.width(), [&](int e) {
    return conv.xmChannels[e].note == 0 && conv.cellAt(j, r, e).note == 0 && (mask >> e & 1u);
  });
  if (found >= 0 && conv.channelsUsed < found + 1) {
    conv.channelsUsed = static_cast<int16_t>(found + 1);
  }
  return found;
}
}  // namespace

std::unique_ptr<ConvStage> makeReleaseTailsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<ReleaseTailsStage>(conv, clock);
}
