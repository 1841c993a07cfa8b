// The UnusedSamples extension: after the pass, the notes each instrument is played with, so that
// the writer leaves out the data of every sample that none of them maps to (the piano's samples
// for the octaves a song never reaches, a kit's drums it never strikes). A note cell always
// carries its instrument; one without it could play any instrument, so it counts for every one.
#include <memory>

#include "convert/conv_xm.h"

namespace {
constexpr int kTableSize = 128;

class UnusedSamplesStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void endOfPass() override;
};

void UnusedSamplesStage::endOfPass() {
  std::vector<XmNoteSet>& played = conv.playedNotes;
  played.assign(kTableSize, XmNoteSet{});
  XmNoteSet anyInstrument;
  std::size_t w = static_cast<std::size_t>(conv.width());
  for (const Pattern& p : conv.patterns) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.rows) * w; ++i) {
      const PatternCell& cell = p.cells[i];
      if (cell.note == 0 || cell.note > played[0].size()) continue;
      XmNoteSet& notes = cell.instrument != 0 ? played[(cell.instrument - 1) % kTableSize]
                                              : anyInstrument;
      notes.set(cell.note - 1u);
    }
  }
  for (XmNoteSet& notes : played) notes |= anyInstrument;
}
}  // namespace

std::unique_ptr<ConvStage> makeUnusedSamplesStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<UnusedSamplesStage>(conv, clock);
}
