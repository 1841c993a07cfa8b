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

private:
  uint8_t partKeyMap_[kMaxDrumParts][96]{};  // part 0 unused: the kit's own is the converter's
  uint8_t tableValue_[kMaxDrumParts]{};      // the instrument table's value of each part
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
    const uint8_t* marks = stats.partSampleUsed[parts].data();
    tableValue_[parts] = conv.addFurtherInstrument(file.c_str(), marks);
    stats.partTableValue[parts] = tableValue_[parts];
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

// The part's table entry, added on first use; 0 when the table is full or the part is not one
// of this kit's.
int DrumPartsStage::kitPartInstrument(int part) {
  if (part < 1 || part >= conv.gameStats.drumParts || tableValue_[part] == 0) return 0;
  int entry = conv.instrumentEntry(tableValue_[part]);
  if (entry != 0) conv.gameStats.partInModule[part] = true;
  return entry;
}

void DrumPartsStage::notePlaced(const PlacedNote& note) {
  if (note.part > 0 && note.part < conv.gameStats.drumParts) {
    conv.gameStats.partSampleUsed[note.part][partKeyMap_[note.part][note.d]] = 1;
  }
}
}  // namespace

std::unique_ptr<ConvStage> makeDrumPartsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<DrumPartsStage>(conv, clock);
}
