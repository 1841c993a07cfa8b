// The DrumKits extension: a program change on the drum channel picks a kit of the set (with the
// GS fallback), and the kit's notes play from its own XI files, each an instrument of the
// module. Kit 0 stays the drum kit of the patch table (with its parts, under DrumParts); a kit
// the song never picks is not read, and one it picks but never plays adds no instrument.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "xm/xi_file.h"

namespace {
// Part numbers of the kits' files start above those of kit 0's parts.
constexpr int kFirstKitPart = kMaxDrumParts;

bool playsKey(uint8_t sample) { return sample != 0 && sample < kMaxXiSamples; }

class DrumKitsStage : public ConvStage {
public:
  using ConvStage::ConvStage;
  bool beforePass() override;
  void route(const GridEvent& event, const EventSink& next) override;
  int kitPart(int d) override;
  int kitPartInstrument(int part) override;
  void notePlaced(const PlacedNote& note) override;
  void endOfPass() override;

private:
  struct KitFile {
    uint8_t keyMap[96];
    std::array<uint8_t, kMaxXiSamples> used;
    uint8_t tableValue;
  };
  struct Kit {
    int program;
    std::vector<int> files;  // indexes of files_: the further parts first, the one-file kit last
  };
  bool readKit(const DrumKitSet& set);
  std::set<int> programsPicked() const;

  std::deque<KitFile> files_;  // kept in place: the writer reads their marks
  std::vector<Kit> kits_;
  std::map<int, int> kitOfProgram_;  // program change -> index of kits_, absent for kit 0
  int playing_ = -1;                 // index of kits_, -1 for kit 0
  std::set<int> played_;
};

int kitIndex(const std::vector<DrumKitSet>& kits, int program) {
  for (std::size_t i = 0; i < kits.size(); ++i) {
    if (kits[i].program == program) return static_cast<int>(i);
  }
  return -1;
}

std::set<int> DrumKitsStage::programsPicked() const {
  std::set<int> picked;
  int k = conv.settings.drumChan;
  for (const PatternBlock& block : conv.midi.grid) {
    for (const GridRow& row : block.rows) {
      for (const GridEvent& e : row) {
        if (e.type == 12 && e.channel == k && e.data1 < kPrograms) picked.insert(e.data1);
      }
    }
  }
  return picked;
}

// Reads the key maps of the kits the song's program changes pick; a file that is missing or no
// XI file fails the pass as the drum kit itself would.
bool DrumKitsStage::beforePass() {
  if (conv.settings.drumChan == 0) return true;
  const std::vector<DrumKitSet>& sets = conv.game.kits;
  for (int program : programsPicked()) {
    int kit = drumKitFor(program, sets);
    if (kit == 0) continue;
    auto known = std::find_if(kits_.begin(), kits_.end(),
                              [kit](const Kit& x) { return x.program == kit; });
    if (known == kits_.end()) {
      if (!readKit(sets[kitIndex(sets, kit)])) return false;
      known = kits_.end() - 1;
    }
    kitOfProgram_[program] = static_cast<int>(known - kits_.begin());
  }
  return true;
}

bool DrumKitsStage::readKit(const DrumKitSet& set) {
  Kit kit{set.program, {}};
  std::size_t count = conv.game.drumParts ? set.files.size()
                                          : std::min<std::size_t>(1, set.files.size());
  for (std::size_t i = count; i-- > 0;) {  // the further parts first, the one-file kit last
    const std::string& file = set.files[i];
    XiHeader xi;
    int16_t code = readXiHeader(file.c_str(), xi);
    if (code != 0) {
      setConvErrorFile(code, file.c_str());
      return false;
    }
    KitFile& f = files_.emplace_back();
    std::memcpy(f.keyMap, xi.bytes + XiHeader::kSampleMap, sizeof f.keyMap);
    f.used.fill(0);
    for (int s = xi.sampleCount(); s < kMaxXiSamples; ++s) f.used[s] = 1;
    f.tableValue = conv.addFurtherInstrument(file.c_str(), f.used.data());
    kit.files.push_back(static_cast<int>(files_.size() - 1));
  }
  kits_.push_back(kit);
  return true;
}

void DrumKitsStage::route(const GridEvent& event, const EventSink& next) {
  if (event.type == 12 && event.channel == conv.settings.drumChan) {
    auto kit = kitOfProgram_.find(event.data1);
    playing_ = kit == kitOfProgram_.end() ? -1 : kit->second;
  }
  next(event);
}

int DrumKitsStage::kitPart(int d) {
  if (playing_ < 0) return 0;
  for (int f : kits_[playing_].files) {
    if (playsKey(files_[f].keyMap[d])) return kFirstKitPart + f;
  }
  return -1;
}

int DrumKitsStage::kitPartInstrument(int part) {
  std::size_t f = static_cast<std::size_t>(part - kFirstKitPart);
  if (part < kFirstKitPart || f >= files_.size() || files_[f].tableValue == 0) return 0;
  return conv.instrumentEntry(files_[f].tableValue);
}

void DrumKitsStage::notePlaced(const PlacedNote& note) {
  if (!conv.isDrumChannel(note.k)) return;
  played_.insert(playing_ < 0 ? 0 : kits_[playing_].program);
  if (note.part < kFirstKitPart) return;
  KitFile& f = files_[note.part - kFirstKitPart];
  f.used[f.keyMap[note.d]] = 1;
}

void DrumKitsStage::endOfPass() {
  conv.gameStats.kitsPlayed.assign(played_.begin(), played_.end());
}
}  // namespace

int drumKitFor(int program, const std::vector<DrumKitSet>& kits) {
  if (program <= 0 || program >= kPrograms) return 0;
  if (kitIndex(kits, program) >= 0) return program;
  int group = program & ~7;
  return group != 0 && kitIndex(kits, group) >= 0 ? group : 0;
}

std::unique_ptr<ConvStage> makeDrumKitsStage(ConvXM& conv, StageClock& clock) {
  return std::make_unique<DrumKitsStage>(conv, clock);
}
