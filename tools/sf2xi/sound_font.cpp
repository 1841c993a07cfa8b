/*
 * Opens a SoundFont bank and resolves its presets into playable zones and 16-bit frames. The
 * constructor has the chunk layout checked, then reads the headers and index lists into memory;
 * sample data stays in the byte source until it is asked for. A preset's zones are found by way of
 * its instruments: instrument values replace the defaults, preset values are added, and the
 * modulators are worked in last. Ogg Vorbis lengths and the last decoded sample are cached in
 * mutable members without a lock, so one object must not serve two threads at once.
 */
#include "sound_font.h"

#include <algorithm>

#include "platform/byte_io.h"
#include "vorbis_sample.h"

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

// The low end sits in the low byte, as in the file, so a range fits one generator value: 36 to 60
// packs to 36 + 60 * 256 = 15396.
int packRange(int lo, int hi) { return lo | (hi << 8); }
int rangeLo(int packed) { return packed & 0xFF; }
int rangeHi(int packed) { return (packed >> 8) & 0xFF; }

// Generators whose amount is unsigned; the others are signed, ranges are two bytes.
bool isUnsigned(int g) {
  return g == kGenInstrument || g == kGenSampleId || g == kGenSampleModes ||
         g == kGenExclusiveClass;
}

using RawZone = SoundFont::RawZone;


std::string nameOf(const uint8_t* p) {
  // A name that fills its 20 bytes has no terminating zero, so the length is bounded here.
  std::size_t n = 0;
  while (n < 20 && p[n]) n++;
  return std::string(reinterpret_cast<const char*>(p), n);
}
[[noreturn]] void damaged(const std::string& what) { throw SoundFontError(what); }

// The bag ranges of the headers (first bag of each, the terminal header's bag last): rising and
// inside the bag list.
void checkBagStarts(const std::vector<uint32_t>& starts, std::size_t bags, const char* what) {
  // Equal neighbours pass: they are a preset or instrument without zones. The count in bags
  // includes the terminal bag, so with bags = 4 a last start of 3 passes and 4 is refused.
  for (std::size_t i = 0; i + 1 < starts.size(); i++) {
    if (starts[i] > starts[i + 1]) damaged(std::string("the ") + what + " zones are out of order");
  }
  if (starts.back() + 1 > bags) damaged(std::string("the ") + what + " zone list is cut short");
}
}  // namespace

std::array<int, kGenCount> defaultGenerators() {
  std::array<int, kGenCount> g{};
  for (int i :
       std::initializer_list<int>{21, 23, 25, 26, 27, 28, 30, kGenDelayVolEnv, kGenAttackVolEnv,
                                  kGenHoldVolEnv, kGenDecayVolEnv, kGenReleaseVolEnv}) {
    // Times are in timecents, 1200 for each doubling of a second: -12000 is 2^-10 s, about 1 ms.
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

namespace {
// Splits a zone list into its global zone (if the first zone lacks the terminal generator) and
// the zones that name a sample or an instrument.
void splitGlobal(std::vector<RawZone>& zones, int terminal, RawZone& global) {
  global = RawZone{};
  // Only the first zone can be global; a later one without the terminal generator is dropped
  // below.
  if (!zones.empty() && !zones.front().has(terminal)) {
    global = zones.front();
    zones.erase(zones.begin());
  }
  zones.erase(std::remove_if(zones.begin(), zones.end(),
                             [terminal](const RawZone& z) { return !z.has(terminal); }),
              zones.end());
}

void applyOverride(std::array<int, kGenCount>& into, const RawZone& z) {
  // Only what the zone sets is copied, so callers apply the global zone first and the zone itself
  // after it, for its own values to win.
  for (int g = 0; g < kGenCount; g++) {
    if (z.set[g]) into[g] = z.value[g];
  }
}
}  // namespace

SoundFont::SoundFont(const std::string& path) : SoundFont(fileSource(path)) {}

SoundFont::SoundFont(std::unique_ptr<ByteSource> bytes) : src_(std::move(bytes)) {
  layout_ = checkBankLayout(*src_);
  readHydra();
}

SoundFont::~SoundFont() = default;

void SoundFont::readHydra() {
  auto chunk = [&](int i) { return src_->bytes(layout_.hydra[i].offset, layout_.hydra[i].size); };
  std::vector<uint8_t> phdr = chunk(kPhdr), inst = chunk(kInst), shdr = chunk(kShdr);
  pgen_ = chunk(kPgen);
  igen_ = chunk(kIgen);
  pmod_ = chunk(kPmod);
  imod_ = chunk(kImod);
  // The last 38-byte record is the terminal one and gives only its bag index, which ends the last
  // preset's zones. That makes presetBag_ one entry longer than presets_, so zones() can read
  // index + 1 for the last preset too.
  for (std::size_t at = 0; at < phdr.size(); at += 38) {
    const uint8_t* p = phdr.data() + at;
    presetBag_.push_back(get16le(p + 24));
    if (at + 38 < phdr.size()) {
      int index = static_cast<int>(presets_.size());
      presets_.push_back(SfPreset{nameOf(p), get16le(p + 22), get16le(p + 20), index});
    }
  }
  for (std::size_t at = 0; at < inst.size(); at += 22) {
    instBag_.push_back(get16le(inst.data() + at + 20));
  }
  // A bag whose modulator list is out of order or outside the list has none (players differ on
  // such lists; the generators are what matters).
  auto bags = [&](int i, std::size_t gens, std::size_t mods, std::vector<Bag>& out,
                  const char* what) {
    std::vector<uint8_t> b = chunk(i);
    // Each bag ends where the next one starts, so n records make n - 1 bags.
    for (std::size_t at = 0; at + 4 < b.size(); at += 4) {
      Bag bag{get16le(b.data() + at), get16le(b.data() + at + 4), get16le(b.data() + at + 2),
              get16le(b.data() + at + 6)};
      if (bag.first > bag.last || bag.last > gens) {
        damaged(std::string("the ") + what + " generator lists are out of order");
      }
      if (bag.modFirst > bag.modLast || bag.modLast > mods) bag.modFirst = bag.modLast = 0;
      out.push_back(bag);
    }
  };
  bags(kPbag, pgen_.size() / 4, pmod_.size() / 10, pbag_, "preset");
  bags(kIbag, igen_.size() / 4, imod_.size() / 10, ibag_, "instrument");
  checkBagStarts(presetBag_, pbag_.size() + 1, "preset");
  checkBagStarts(instBag_, ibag_.size() + 1, "instrument");
  uint64_t frames = layout_.smpl.size / 2;
  for (std::size_t at = 0; at + 46 <= shdr.size() - 46; at += 46) {
    const uint8_t* p = shdr.data() + at;
    SfSample h;
    h.name = nameOf(p);
    h.dataStart = get32le(p + 20);
    h.dataEnd = get32le(p + 24);
    h.loopStart = get32le(p + 28);
    h.loopEnd = get32le(p + 32);
    h.rate = get32le(p + 36);
    h.originalPitch = p[40];
    h.pitchCorrection = static_cast<int8_t>(p[41]);
    h.link = get16le(p + 42);
    h.type = get16le(p + 44);
    // Compressed samples keep start and end at 0 until their length is found, as their data
    // positions are bytes. For PCM in a chunk of 1000 frames, 900 to 1200 becomes 900 to 1000, and
    // a start of 1500 gives an empty sample at 1500, so end - start cannot wrap.
    if (!h.compressed()) {
      // The header's end, but never past the frames the sample chunk really holds.
      h.dataEnd = static_cast<uint32_t>(std::clamp<uint64_t>(
          h.dataEnd, h.dataStart, std::max<uint64_t>(frames, h.dataStart)));
      h.start = h.dataStart;
      h.end = h.dataEnd;
    }
    samples_.push_back(h);
  }
  // This waits until the headers are all read, because a link may point to a later sample.
  for (SfSample& s : samples_) {
    if (!s.stereo() || s.link >= static_cast<int>(samples_.size())) s.link = -1;
  }
  resolved_.assign(samples_.size(), false);
}

const SfSample& SoundFont::sample(int index) const {
  SfSample& s = samples_[index];
  // The flag is set before the stream is opened, so a sample whose stream is refused throws once;
  // after that it is returned with its length still 0.
  if (s.compressed() && !resolved_[index]) {
    // Ogg Vorbis loop points count from the decoded sample's first frame.
    resolved_[index] = true;
    uint64_t to = std::min<uint64_t>(s.dataEnd, layout_.smpl.size);
    uint64_t from = std::min<uint64_t>(s.dataStart, to);
    s.start = 0;
    s.end = vorbisFrames(*src_, layout_.smpl.offset + from, to - from, s.name);
  }
  return s;
}

void SoundFont::takeLength(int index, uint32_t frames) const {
  SfSample& s = samples_[index];
  // The first length found stays: a later call, or one for a PCM sample, changes nothing.
  if (!s.compressed() || resolved_[index]) return;
  resolved_[index] = true;
  s.start = 0;
  s.end = frames;
}

std::vector<RawZone> SoundFont::zonesOf(const std::vector<Bag>& bags,
                                        const std::vector<uint8_t>& gens,
                                        const std::vector<uint8_t>& mods, uint32_t first,
                                        uint32_t last, int terminal) const {
  std::vector<RawZone> out;
  for (uint32_t b = first; b < last && b < bags.size(); b++) {
    RawZone z;
    for (uint32_t i = bags[b].modFirst; i < bags[b].modLast; i++) {
      SfModulator m;
      if (readModulator(mods.data() + 10 * i, m)) z.mods.push_back(m);
    }
    dropRepeats(z.mods);
    for (uint32_t i = bags[b].first; i < bags[b].last; i++) {
      const uint8_t* p = gens.data() + 4 * i;
      int g = get16le(p);
      if (g >= kGenCount) continue;
      if (isRange(g)) {
        z.value[g] = packRange(p[2], p[3]);
      } else {
        // The same two bytes differ by generator: 0xFF9C is -100 for a tuning but 65436 for a
        // sample number.
        z.value[g] = isUnsigned(g) ? get16le(p + 2) : static_cast<int16_t>(get16le(p + 2));
      }
      z.set[g] = true;
      if (g == terminal) break;  // generators after the sample or instrument are ignored
    }
    // A zone without the terminal generator is kept here, since splitGlobal() knows the global
    // zone by that lack.
    out.push_back(z);
  }
  return out;
}

const SfPreset* SoundFont::findPreset(int bank, int program) const {
  for (const SfPreset& p : presets_) {
    // The first match in file order wins. The pointer is into presets_, so it lasts only as long
    // as the bank.
    if (p.bank == bank && p.program == program) return &p;
  }
  return nullptr;
}

std::vector<SfZone> SoundFont::zones(const SfPreset& preset, int vel) const {
  std::vector<RawZone> pZones = zonesOf(pbag_, pgen_, pmod_, presetBag_[preset.index],
                                        presetBag_[preset.index + 1], kGenInstrument);
  RawZone pGlobal;
  splitGlobal(pZones, kGenInstrument, pGlobal);

  std::vector<SfZone> out;
  for (const RawZone& pz : pZones) {
    int inst = pz.value[kGenInstrument];
    if (inst < 0 || inst + 1 >= static_cast<int>(instBag_.size())) continue;
    std::array<int, kGenCount> pGen{};  // preset values are additions to the instrument's
    pGen[kGenKeyRange] = pGen[kGenVelRange] = packRange(0, 127);
    applyOverride(pGen, pGlobal);
    applyOverride(pGen, pz);

    std::vector<RawZone> iZones =
        zonesOf(ibag_, igen_, imod_, instBag_[inst], instBag_[inst + 1], kGenSampleId);
    RawZone iGlobal;
    splitGlobal(iZones, kGenSampleId, iGlobal);
    for (const RawZone& iz : iZones) {
      SfZone z;
      z.gen = defaultGenerators();
      applyOverride(z.gen, iGlobal);
      applyOverride(z.gen, iz);
      z.sample = z.gen[kGenSampleId];
      if (z.sample < 0 || z.sample >= sampleCount() || samples_[z.sample].rom()) continue;
      // The zone plays where both ranges overlap: instrument keys 36 to 60 under preset keys 48 to
      // 72 give 48 to 60. z.gen keeps the instrument's own range, so users must go by keyLo to
      // velHi.
      z.keyLo = std::max(rangeLo(z.gen[kGenKeyRange]), rangeLo(pGen[kGenKeyRange]));
      z.keyHi = std::min(rangeHi(z.gen[kGenKeyRange]), rangeHi(pGen[kGenKeyRange]));
      z.velLo = std::max(rangeLo(z.gen[kGenVelRange]), rangeLo(pGen[kGenVelRange]));
      z.velHi = std::min(rangeHi(z.gen[kGenVelRange]), rangeHi(pGen[kGenVelRange]));
      if (z.keyLo > z.keyHi || z.velLo > z.velHi) continue;
      for (int g = 0; g < kGenCount; g++) {
        // Preset values are offsets: a coarse tune of 2 in the instrument and -12 in the preset
        // gives -10. Ranges were intersected above and must not be summed.
        if (!isRange(g) && !instrumentOnly(g) && g != kGenInstrument) z.gen[g] += pGen[g];
      }
      z.mods = defaultModulators();
      mergeInstrumentModulators(z.mods, iz.mods, iGlobal.mods);
      mergePresetModulators(z.mods, pz.mods, pGlobal.mods);
      // Baking comes last because it needs the merged modulators and the summed generators. The
      // key is the zone's nearest to 60: keys 72 to 84 give 72, keys 36 to 48 give 48. The clamp
      // relies on empty ranges having been skipped above.
      bakeModulators(z, std::clamp(60, z.keyLo, z.keyHi), vel);
      if (out.size() == kMaxPresetZones) {
        damaged("preset \"" + preset.name + "\" plays more than " +
                std::to_string(kMaxPresetZones) + " zones");
      }
      out.push_back(z);
    }
  }
  return out;
}

const std::vector<int16_t>& SoundFont::decoded(int index) const {
  if (decodedIndex_ != index) {
    const SfSample& s = samples_[index];
    // The cache is marked empty before decoding, so that an exception cannot leave it claiming a
    // sample it does not hold. The reference returned is good only until another index is asked
    // for.
    decodedIndex_ = -1;
    decoded_.clear();
    uint64_t to = std::min<uint64_t>(s.dataEnd, layout_.smpl.size);
    uint64_t from = std::min<uint64_t>(s.dataStart, to);
    decoded_ = decodeVorbis(*src_, layout_.smpl.offset + from, to - from, s.name);
    decodedIndex_ = index;
  }
  return decoded_;
}

std::vector<int16_t> SoundFont::pcm(int index, uint32_t from, uint32_t to) const {
  std::vector<int16_t> out(to > from ? to - from : 0, 0);
  const SfSample& s = sample(index);
  uint32_t frames = s.end - s.start;
  if (out.empty() || from >= frames) return out;
  // The result has to - from frames whatever the bank holds: frames 90 to 120 of a 100-frame
  // sample are 10 read and 20 left at zero. Here from is below both to and frames, so count is at
  // least 1.
  uint32_t count = std::min(to, frames) - from;
  if (s.compressed()) {
    // The stream may decode to fewer frames than its headers said: the rest reads as silence.
    const std::vector<int16_t>& d = decoded(index);
    if (from < d.size()) {
      std::copy(d.begin() + from, d.begin() + std::min<std::size_t>(d.size(), from + count),
                out.begin());
    }
    return out;
  }
  std::vector<uint8_t> raw =
      src_->bytes(layout_.smpl.offset + 2ull * (s.start + from), 2ull * count);
  for (uint32_t i = 0; i < count; i++) {
    out[i] = static_cast<int16_t>(get16le(&raw[2 * i]));
  }
  return out;
}
