// The DrumParts extension: one XI holds at most 16 samples, so a whole kit comes in parts, each
// holding some of the keys. The first part is the drum XI file of the patch table; a key that a
// further part holds plays from that part, as an instrument of its own.
#include <cstring>
#include <memory>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "xm/xi_file.h"

namespace {
bool playsKey(uint8_t sample) { return sample != 0 && sample < kMaxXiSamples; }

class DrumPartsStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  bool beforePass() override;
  int kitPart(int d) override;
  int kitPartInstrument(int part) override;
  void notePlaced(const PlacedNote& note) override;
  void endOfPass() override;

private:
  uint8_t partKeyMap_[kMaxDrumParts][96]{};  // part 0 unused: the kit's own is the converter's
};

// Reads the key map of every further part; a part that is missing or no XI file fails the pass
// as the drum kit itself would. Samples a part does not have count as used.
bool DrumPartsStage::beforePass() {
  if (conv.settings.drumChan == 0) return true;
  GameMusicStats& stats = conv.gameStats;
  int parts = 1;
  for (const std::string& file : conv.game.drumPartFiles) {
    if (parts == kMaxDrumParts) break;
    XiHeader xi;
    int16_t code = readXiHeader(file.c_str(), xi);
    if (code != 0) {
      setConvErrorFile(code, file.c_str());
      return false;
    }
    std::memcpy(partKeyMap_[parts], xi.bytes + XiHeader::kSampleMap, sizeof partKeyMap_[parts]);
    for (int s = xi.sampleCount(); s < kMaxXiSamples; ++s) stats.partSampleUsed[parts][s] = 1;
    ++parts;
  }
  stats.drumParts = parts;
  return true;
}

// The further parts come first: the first part keeps stand-ins for the keys it has no sound of,
// so that it plays the whole kit on its own where the extension is off.
int DrumPartsStage::kitPart(int d) {
  for (int p = 1; p < conv.gameStats.drumParts; ++p) {
    if (playsKey(partKeyMap_[p][d])) return p;
  }
  return 0;
}

// The part's table entry, added on first use; 0 when the table is full.
int DrumPartsStage::kitPartInstrument(int part) {
  uint8_t value = static_cast<uint8_t>(kDrumPartInstrument + part - 1);
  uint8_t* table = conv.stats.instrumentTable;
  for (int i = 1; i < static_cast<int>(sizeof conv.stats.instrumentTable); ++i) {
    if (table[i] == 0 || table[i] == value) {
      table[i] = value;
      conv.gameStats.partInModule[part] = true;
      return i;
    }
  }
  return 0;
}

void DrumPartsStage::notePlaced(const PlacedNote& note) {
  if (note.part > 0) conv.gameStats.partSampleUsed[note.part][partKeyMap_[note.part][note.d]] = 1;
}

void DrumPartsStage::endOfPass() {
  conv.furtherInstruments.clear();
  for (int p = 1; p < conv.gameStats.drumParts; ++p) {
    conv.furtherInstruments.push_back(
        {conv.game.drumPartFiles[p - 1].c_str(), conv.gameStats.partSampleUsed[p].data()});
  }
}
}  // namespace

std::unique_ptr<ConvStage> makeDrumPartsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<DrumPartsStage>(conv, clock);
}
