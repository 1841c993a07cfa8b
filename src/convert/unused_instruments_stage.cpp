// The UnusedInstruments extension: after the pass, the instruments no placed note plays leave
// the module (a program changed to but never played, a drum kit whose notes all play from its
// further parts), and the notes' instrument numbers close up behind them.
#include <array>
#include <memory>

#include "convert/conv_xm.h"

namespace {
constexpr int kTableSize = 128;

class UnusedInstrumentsStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  void endOfPass() override;

private:
  std::array<bool, kTableSize> playedEntries() const;
};

std::array<bool, kTableSize> UnusedInstrumentsStage::playedEntries() const {
  std::array<bool, kTableSize> played{};
  std::size_t w = static_cast<std::size_t>(conv.width());
  for (const Pattern& p : conv.patterns) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.rows) * w; ++i) {
      played[p.cells[i].instrument % kTableSize] = true;
    }
  }
  return played;
}

void UnusedInstrumentsStage::endOfPass() {
  std::array<bool, kTableSize> played = playedEntries();
  uint8_t* table = conv.stats.instrumentTable;
  std::array<uint8_t, kTableSize> renumbered{};
  int kept = 0;
  for (int i = 1; i < kTableSize && table[i] != 0; ++i) {
    if (!played[i]) continue;
    renumbered[i] = static_cast<uint8_t>(++kept);
    table[kept] = table[i];
  }
  for (int i = kept + 1; i < kTableSize; ++i) table[i] = 0;
  std::size_t w = static_cast<std::size_t>(conv.width());
  for (const Pattern& p : conv.patterns) {
    for (std::size_t i = 0; i < kRowsPerPattern * w; ++i) {
      uint8_t& instrument = p.cells[i].instrument;
      if (instrument != 0) instrument = renumbered[instrument % kTableSize];
    }
  }
  conv.stats.instruments = static_cast<int16_t>(kept);
  conv.header.set(XmModuleHeader::kInstruments, static_cast<uint16_t>(kept));
  GameMusicStats& game = conv.gameStats;
  for (int part = 1; part < kMaxDrumParts; ++part) {
    bool inTable = false;
    for (int i = 1; i <= kept; ++i) inTable |= game.partTableValue[part] != 0 &&
                                               table[i] == game.partTableValue[part];
    game.partInModule[part] = game.partInModule[part] && inTable;
  }
}
}  // namespace

std::unique_ptr<ConvStage> makeUnusedInstrumentsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<UnusedInstrumentsStage>(conv, clock);
}
