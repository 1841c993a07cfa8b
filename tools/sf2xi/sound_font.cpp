#include "sound_font.h"

#include <algorithm>
#include <libgig/SF.h>

namespace {
// Generators that only an instrument zone may set; a preset zone's values for them are ignored.
bool instrumentOnly(int g) {
  switch (g) {
    case kGenStartOffset:
    case kGenEndOffset:
    case kGenLoopStartOffset:
    case kGenLoopEndOffset:
    case kGenStartCoarse:
    case kGenEndCoarse:
    case kGenLoopStartCoarse:
    case kGenLoopEndCoarse:
    case 46:  // keynum
    case 47:  // velocity
    case kGenSampleModes:
    case kGenExclusiveClass:
    case kGenRootKey:
    case kGenSampleId:
      return true;
    default:
      return false;
  }
}

bool isRange(int g) { return g == kGenKeyRange || g == kGenVelRange; }

int packRange(int lo, int hi) { return lo | (hi << 8); }
int rangeLo(int packed) { return packed & 0xFF; }
int rangeHi(int packed) { return (packed >> 8) & 0xFF; }

// One zone's generators as read from the file: values and which ones the zone sets.
struct RawZone {
  std::array<int, kGenCount> value{};
  std::array<bool, kGenCount> set{};
  bool has(int g) const { return set[g]; }
};
}  // namespace

std::array<int, kGenCount> defaultGenerators() {
  std::array<int, kGenCount> g{};
  for (int i :
       std::initializer_list<int>{21, 23, 25, 26, 27, 28, 30, kGenDelayVolEnv, kGenAttackVolEnv,
                                  kGenHoldVolEnv, kGenDecayVolEnv, kGenReleaseVolEnv}) {
    g[i] = -12000;
  }
  g[8] = 13500;  // initial filter cutoff
  g[kGenKeyRange] = packRange(0, 127);
  g[kGenVelRange] = packRange(0, 127);
  g[46] = -1;
  g[47] = -1;
  g[kGenScaleTuning] = 100;
  g[kGenRootKey] = -1;
  g[kGenSampleId] = -1;
  g[kGenInstrument] = -1;
  return g;
}

// libgig keeps the bag and generator lists of the bank in protected members; this view reads
// them so that every generator (attenuation, sample modes, offsets) is available.
class SoundFont::Bank : public sf2::File {
public:
  using sf2::File::File;

  // The zones of a bag range [first, last) of the preset or instrument lists.
  std::vector<RawZone> presetZones(std::size_t first, std::size_t last) const {
    std::vector<RawZone> out;
    for (std::size_t b = first; b < last && b + 1 < PresetBags.size(); b++) {
      out.push_back(readGens(PresetGenLists, PresetBags[b].GenNdx, PresetBags[b + 1].GenNdx));
    }
    return out;
  }
  std::vector<RawZone> instrumentZones(std::size_t first, std::size_t last) const {
    std::vector<RawZone> out;
    for (std::size_t b = first; b < last && b + 1 < InstBags.size(); b++) {
      out.push_back(readGens(InstGenLists, InstBags[b].InstGenNdx, InstBags[b + 1].InstGenNdx));
    }
    return out;
  }
  std::size_t presetBagCount() const { return PresetBags.size(); }
  std::size_t instrumentBagCount() const { return InstBags.size(); }

private:
  static RawZone readGens(const std::vector<sf2::GenList>& gens, std::size_t from, std::size_t to) {
    RawZone z;
    to = std::min(to, gens.size());
    for (std::size_t i = from; i < to; i++) {
      int g = gens[i].GenOper;
      if (g < 0 || g >= kGenCount) continue;
      const sf2::GenAmountType& a = gens[i].GenAmount;
      if (isRange(g)) {
        z.value[g] = packRange(a.ranges.byLo, a.ranges.byHi);
      } else if (g == kGenSampleId || g == kGenInstrument) {
        z.value[g] = a.wAmount;
      } else {
        z.value[g] = a.shAmount;
      }
      z.set[g] = true;
    }
    return z;
  }
};

namespace {
// Splits a zone list into its global zone (if the first zone lacks the terminal generator) and
// the zones that name a sample or an instrument.
void splitGlobal(std::vector<RawZone>& zones, int terminal, RawZone& global) {
  global = RawZone{};
  if (!zones.empty() && !zones.front().has(terminal)) {
    global = zones.front();
    zones.erase(zones.begin());
  }
  zones.erase(std::remove_if(zones.begin(), zones.end(),
                             [terminal](const RawZone& z) { return !z.has(terminal); }),
              zones.end());
}

// The end of a bag range: the next larger start among all ranges, or the list's last bag.
template <typename Starts>
std::size_t rangeEnd(std::size_t start, const Starts& starts, std::size_t bagCount) {
  std::size_t end = bagCount > 0 ? bagCount - 1 : 0;
  for (std::size_t s : starts) {
    if (s > start && s < end) end = s;
  }
  return end;
}

void applyOverride(std::array<int, kGenCount>& into, const RawZone& z) {
  for (int g = 0; g < kGenCount; g++) {
    if (z.set[g]) into[g] = z.value[g];
  }
}
}  // namespace

SoundFont::SoundFont(const std::string& path) {
  riff_ = std::make_unique<RIFF::File>(path);
  bank_ = std::make_unique<Bank>(riff_.get());
  for (int i = 0; i < bank_->GetPresetCount(); i++) {
    sf2::Preset* p = bank_->GetPreset(i);
    presets_.push_back(SfPreset{p->Name, p->Bank, p->PresetNum, i});
  }
  for (int i = 0; i < bank_->GetSampleCount(); i++) {
    sf2::Sample* s = bank_->GetSample(i);
    SfSample h;
    h.name = s->Name;
    h.start = s->Start;
    // The header's end, but never past the frames the sample chunk really holds.
    uint64_t chunkFrames = s->pCkSmpl ? s->pCkSmpl->GetSize() / 2 : 0;
    h.end = static_cast<uint32_t>(
        std::clamp<uint64_t>(s->End, s->Start, std::max<uint64_t>(chunkFrames, s->Start)));
    h.loopStart = s->StartLoop;
    h.loopEnd = s->EndLoop;
    h.rate = s->SampleRate;
    h.originalPitch = s->OriginalPitch;
    h.pitchCorrection = static_cast<int8_t>(s->PitchCorrection);
    h.type = s->SampleType;
    samples_.push_back(h);
  }
}

SoundFont::~SoundFont() = default;

const SfPreset* SoundFont::findPreset(int bank, int program) const {
  for (const SfPreset& p : presets_) {
    if (p.bank == bank && p.program == program) return &p;
  }
  return nullptr;
}

std::vector<SfZone> SoundFont::zones(const SfPreset& preset) const {
  std::vector<std::size_t> presetStarts, instStarts;
  for (int i = 0; i < bank_->GetPresetCount(); i++) {
    presetStarts.push_back(bank_->GetPreset(i)->PresetBagNdx);
  }
  for (int i = 0; i < bank_->GetInstrumentCount(); i++) {
    instStarts.push_back(bank_->GetInstrument(i)->InstBagNdx);
  }
  std::size_t pFirst = presetStarts[preset.index];
  std::vector<RawZone> pZones =
      bank_->presetZones(pFirst, rangeEnd(pFirst, presetStarts, bank_->presetBagCount()));
  RawZone pGlobal;
  splitGlobal(pZones, kGenInstrument, pGlobal);

  std::vector<SfZone> out;
  for (const RawZone& pz : pZones) {
    int inst = pz.value[kGenInstrument];
    if (inst < 0 || inst >= static_cast<int>(instStarts.size())) continue;
    std::array<int, kGenCount> pGen{};  // preset values are additions to the instrument's
    pGen[kGenKeyRange] = pGen[kGenVelRange] = packRange(0, 127);
    applyOverride(pGen, pGlobal);
    applyOverride(pGen, pz);

    std::size_t iFirst = instStarts[inst];
    std::vector<RawZone> iZones =
        bank_->instrumentZones(iFirst, rangeEnd(iFirst, instStarts, bank_->instrumentBagCount()));
    RawZone iGlobal;
    splitGlobal(iZones, kGenSampleId, iGlobal);
    for (const RawZone& iz : iZones) {
      SfZone z;
      z.gen = defaultGenerators();
      applyOverride(z.gen, iGlobal);
      applyOverride(z.gen, iz);
      z.sample = z.gen[kGenSampleId];
      if (z.sample < 0 || z.sample >= sampleCount() || (samples_[z.sample].type & 0x8000)) continue;
      z.keyLo = std::max(rangeLo(z.gen[kGenKeyRange]), rangeLo(pGen[kGenKeyRange]));
      z.keyHi = std::min(rangeHi(z.gen[kGenKeyRange]), rangeHi(pGen[kGenKeyRange]));
      z.velLo = std::max(rangeLo(z.gen[kGenVelRange]), rangeLo(pGen[kGenVelRange]));
      z.velHi = std::min(rangeHi(z.gen[kGenVelRange]), rangeHi(pGen[kGenVelRange]));
      if (z.keyLo > z.keyHi || z.velLo > z.velHi) continue;
      for (int g = 0; g < kGenCount; g++) {
        if (!isRange(g) && !instrumentOnly(g) && g != kGenInstrument) z.gen[g] += pGen[g];
      }
      out.push_back(z);
    }
  }
  return out;
}

std::vector<int16_t> SoundFont::pcm(int index, uint32_t from, uint32_t to) const {
  std::vector<int16_t> out(to > from ? to - from : 0, 0);
  if (out.empty()) return out;
  sf2::Sample* s = bank_->GetSample(index);
  long frames = s->GetTotalFrameCount();
  int frameSize = s->GetFrameSize();
  if (frames <= 0 || from >= static_cast<unsigned long>(frames) || frameSize < 2) return out;
  unsigned long count = std::min<unsigned long>(to, frames) - from;
  std::vector<uint8_t> raw(count * frameSize);
  s->SetPos(from);
  unsigned long got = s->Read(raw.data(), count);
  for (unsigned long i = 0; i < got && i < count; i++) {
    // 24-bit frames keep their upper 16 bits; the low byte comes first.
    const uint8_t* p = raw.data() + i * frameSize + (frameSize - 2);
    out[i] = static_cast<int16_t>(p[0] | (p[1] << 8));
  }
  return out;
}
