// The VelocityCurve extension: notes and held notes take their level from the General MIDI
// curve instead of the linear one. A note that the curve makes silent at its start, but that a
// later main volume or expression raise makes audible before it ends (a fade-in), plays from
// its start at the lowest volume until the raise reaches it.
#include <algorithm>
#include <memory>

#include "convert/conv_xm.h"

namespace {
constexpr int kLowestLevel = 2;           // volume column 0x11: the lowest audible volume
constexpr int kFadeInRows = 4 * kRowsPerPattern;  // how far ahead a raise is looked for

class VelocityCurveStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  bool beforePass() override {
    conv.curve = &gmCurve();
    return true;
  }
  int silentNoteLevel(int j, int r, int k, int d, int v) override {
    return raisedBeforeItEnds(j, r, k, d, v + 1) ? kLowestLevel : 0;
  }

private:
  bool raisedBeforeItEnds(int j, int r, int k, int d, int velocityPlusOne) const;
};

// Follows channel k's volume and expression from the rows after the note-on to the note's end
// (its note-off or its key struck again), within kFadeInRows.
bool VelocityCurveStage::raisedBeforeItEnds(int j, int r, int k, int d,
                                            int velocityPlusOne) const {
  const MidiChannelState& m = conv.midiChannels[k - 1];
  int volume = m.volume, expression = m.expression;
  int start = j * kRowsPerPattern + r;
  int last = std::min(conv.midi.patternCount() * kRowsPerPattern - 1, start + kFadeInRows);
  for (int g = start + 1; g <= last; ++g) {
    for (const GridEvent& e : conv.midi.grid[g / kRowsPerPattern].rows[g % kRowsPerPattern]) {
      if (e.channel != k) continue;
      if ((e.type == 8 || e.type == 9) && e.data1 == d) return false;
      if (e.type != 11) continue;
      if (e.data1 == 7 && conv.settings.volume) volume = e.data2 + 1;
      if (e.data1 == 11 && conv.settings.expression) expression = e.data2 + 1;
      if (conv.curve->heldLevel(velocityPlusOne, volume, expression) >= kLowestLevel) return true;
    }
  }
  return false;
}
}  // namespace

std::unique_ptr<ConvStage> makeVelocityCurveStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<VelocityCurveStage>(conv, clock);
}
