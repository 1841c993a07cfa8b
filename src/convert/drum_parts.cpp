// Drum kits of several XI files: one XI holds at most 16 samples, so a whole kit comes in parts,
// each holding some of the keys. The first part is the drum XI file of the patch table; a key
// that a further part holds plays from that part, as an instrument of its own.
#include <cstring>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "xm/xi_file.h"

namespace {
bool playsKey(uint8_t sample) { return sample != 0 && sample < kMaxXiSamples; }
}  // namespace

// Reads the key map of every further part; a part that is missing or no XI file fails the pass
// as the drum kit itself would. Samples a part does not have count as used.
bool ConvXM::probeDrumParts() {
  int parts = 1;
  for (const std::string& file : game.drumPartFiles) {
    if (parts == kMaxDrumParts) break;
    XiHeader xi;
    int16_t code = readXiHeader(file.c_str(), xi);
    if (code != 0) {
      setConvErrorFile(code, file.c_str());
      return false;
    }
    std::memcpy(partKeyMap_[parts], xi.bytes + XiHeader::kSampleMap, sizeof partKeyMap_[parts]);
    for (int s = xi.sampleCount(); s < kMaxXiSamples; ++s) gameStats.partSampleUsed[parts][s] = 1;
    ++parts;
  }
  gameStats.drumParts = parts;
  return true;
}

// The further parts come first: the first part keeps stand-ins for the keys it has no sound of,
// so that it plays the whole kit on its own where the extension is off.
int ConvXM::drumPartOf(int d) const {
  for (int p = 1; game.drumParts && p < gameStats.drumParts; ++p) {
    if (playsKey(partKeyMap_[p][d])) return p;
  }
  return playsKey(drumKeyMap[d]) ? 0 : -1;
}

int ConvXM::drumPartEntry(int part) {
  uint8_t value = static_cast<uint8_t>(kDrumPartInstrument + part - 1);
  uint8_t* table = stats.instrumentTable;
  for (int i = 1; i < static_cast<int>(sizeof stats.instrumentTable); ++i) {
    if (table[i] == 0 || table[i] == value) {
      table[i] = value;
      gameStats.partInModule[part] = true;
      return i;
    }
  }
  return 0;
}

void ConvXM::markDrumSample(int part, int d) {
  if (part == 0) {
    stats.drumSampleUsed[drumKeyMap[d]] = 1;
  } else {
    gameStats.partSampleUsed[part][partKeyMap_[part][d]] = 1;
  }
}

std::vector<XmDrumPart> ConvXM::drumPartsForWriter() const {
  std::vector<XmDrumPart> parts;
  for (int p = 1; p < gameStats.drumParts; ++p) {
    parts.push_back({game.drumPartFiles[p - 1].c_str(), gameStats.partSampleUsed[p].data()});
  }
  return parts;
}
