// The FoldHighNotes extension: a melodic note above the XM range plays as many octaves lower as
// it takes, counted as folded instead of lost.
#include <memory>

#include "convert/conv_xm.h"

namespace {
constexpr int kMidiNotes = 96;  // notes 96 and up have no XM note

class FoldHighNotesStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void route(const GridEvent& event, const EventSink& next) override {
    bool note = event.type == 8 || event.type == 9;
    if (!note || event.data1 < kMidiNotes || event.channel < 1 ||
        event.channel > kMidiChannels || conv.isDrumChannel(event.channel)) {
      next(event);
      return;
    }
    if (event.type == 9 && event.data2 != 0) ++conv.gameStats.foldedNotes;
    GridEvent folded = event;
    folded.data1 = static_cast<uint8_t>(foldIntoXmRange(event.data1));
    next(folded);
  }
};
}  // namespace

std::unique_ptr<ConvStage> makeFoldHighNotesStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<FoldHighNotesStage>(conv, clock);
}
