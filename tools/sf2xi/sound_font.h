// A SoundFont bank (version 2, or 3 with Ogg Vorbis samples): preset headers, the zones of a
// preset resolved down to one generator set per sample zone, and the sample data. The RIFF
// structure and every index of the preset data are checked when the bank is opened.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bank_layout.h"
#include "modulators.h"

// Generator numbers of the SoundFont 2 format that the tool reads.
enum SfGen : int {
  kGenStartOffset = 0,
  kGenEndOffset = 1,
  kGenLoopStartOffset = 2,
  kGenLoopEndOffset = 3,
  kGenStartCoarse = 4,
  kGenEndCoarse = 12,
  kGenModLfoToPitch = 5,
  kGenVibLfoToPitch = 6,
  kGenFilterFc = 8,
  kGenFilterQ = 9,
  kGenPan = 17,
  kGenDelayModLfo = 21,
  kGenFreqModLfo = 22,
  kGenDelayVibLfo = 23,
  kGenFreqVibLfo = 24,
  kGenDelayVolEnv = 33,
  kGenAttackVolEnv = 34,
  kGenHoldVolEnv = 35,
  kGenDecayVolEnv = 36,
  kGenSustainVolEnv = 37,
  kGenReleaseVolEnv = 38,
  kGenKeyToVolEnvHold = 39,
  kGenKeyToVolEnvDecay = 40,
  kGenInstrument = 41,
  kGenKeyRange = 43,
  kGenVelRange = 44,
  kGenLoopStartCoarse = 45,
  kGenAttenuation = 48,
  kGenLoopEndCoarse = 50,
  kGenCoarseTune = 51,
  kGenFineTune = 52,
  kGenSampleId = 53,
  kGenSampleModes = 54,
  kGenScaleTuning = 56,
  kGenExclusiveClass = 57,
  kGenRootKey = 58,
  kGenCount = 61
};

// The header of one sample of the bank (frame positions are absolute in the sample chunk).
struct SfSample {
  std::string name;
  uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
  uint32_t rate = 0;
  int originalPitch = 60;
  int pitchCorrection = 0;  // cents, signed
  uint16_t type = 1;        // 1 mono, 2 right, 4 left, 8 linked; 0x10 Ogg Vorbis; 0x8000 ROM
  int link = -1;            // the other half of a stereo pair, or -1
  // Where the data lies in the sample chunk: frames, or for Ogg Vorbis samples bytes.
  uint32_t dataStart = 0, dataEnd = 0;

  bool compressed() const { return type & kSampleVorbis; }
  bool rom() const { return type & kSampleRom; }
  bool stereo() const { return type & (kSampleRight | kSampleLeft); }

  static constexpr uint16_t kSampleRight = 2, kSampleLeft = 4, kSampleLinked = 8,
                            kSampleVorbis = 0x10, kSampleRom = 0x8000;
};

// One playable zone of a preset: an instrument zone with the preset zone's additions applied.
struct SfZone {
  int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
  int sample = -1;  // index into the bank's samples
  // The generators, with what the modulators add for the note the zone is built for.
  std::array<int, kGenCount> gen{};
  // The note's modulators: the defaults, the instrument zone's over them, the preset zone's
  // added.
  std::vector<SfModulator> mods;

  bool coversKey(int key) const { return key >= keyLo && key <= keyHi; }
  bool coversVel(int vel) const { return vel >= velLo && vel <= velHi; }
  bool operator==(const SfZone&) const = default;
};

struct SfPreset {
  std::string name;
  int bank = 0;
  int program = 0;
  int index = 0;  // index of the preset in the bank
};

class SoundFont {
public:
  // Opens and parses the bank. Throws SoundFontError for a missing, damaged or unsupported file.
  explicit SoundFont(const std::string& path);
  explicit SoundFont(std::unique_ptr<ByteSource> bytes);
  ~SoundFont();
  SoundFont(const SoundFont&) = delete;
  SoundFont& operator=(const SoundFont&) = delete;

  const std::vector<SfPreset>& presets() const { return presets_; }
  const SfPreset* findPreset(int bank, int program) const;
  // The zones of a preset, in file order; zones that name no valid sample, or a ROM sample the
  // file does not hold, are left out. Each zone's generators hold what its modulators add for a
  // note at velocity vel and the zone's key nearest middle C. Throws SoundFontError for a preset
  // of more than kMaxPresetZones zones (a few hundred in real banks), which only damage makes.
  static constexpr std::size_t kMaxPresetZones = 16384;
  static constexpr int kDefaultVelocity = 100;
  std::vector<SfZone> zones(const SfPreset& preset, int vel = kDefaultVelocity) const;
  // The header of a sample (an Ogg Vorbis sample's length is found when it is first asked for).
  const SfSample& sample(int index) const;
  // Gives the bank an Ogg Vorbis sample's length as another SoundFont of the same file found it
  // (sample(index).end there), so that banks opened once per thread find each length once.
  void takeLength(int index, uint32_t frames) const;
  // Whether the sample's data is Ogg Vorbis (without finding its length).
  bool compressed(int index) const { return samples_[index].compressed(); }
  int sampleCount() const { return static_cast<int>(samples_.size()); }
  // Frames [from, to) of a sample, counted from the sample's start, as 16-bit PCM (24-bit data
  // keeps its upper 16 bits). Frames that the bank does not hold read as silence. Throws
  // SoundFontError for an Ogg Vorbis sample that does not decode.
  std::vector<int16_t> pcm(int index, uint32_t from, uint32_t to) const;
  int version() const { return layout_.major; }

  // One zone's generators as the file holds them: values and which ones the zone sets.
  struct RawZone {
    std::array<int, kGenCount> value{};
    std::array<bool, kGenCount> set{};
    std::vector<SfModulator> mods;
    bool has(int g) const { return set[g]; }
  };

private:
  struct Bag {
    uint32_t first, last;        // [first, last) of the generator list
    uint32_t modFirst, modLast;  // [modFirst, modLast) of the modulator list
  };
  void readHydra();
  std::vector<RawZone> zonesOf(const std::vector<Bag>& bags, const std::vector<uint8_t>& gens,
                               const std::vector<uint8_t>& mods, uint32_t first, uint32_t last,
                               int terminal) const;
  const std::vector<int16_t>& decoded(int index) const;

  std::unique_ptr<ByteSource> src_;
  BankLayout layout_;
  std::vector<SfPreset> presets_;
  std::vector<uint32_t> presetBag_, instBag_;  // first bag of each, and the end of the last
  std::vector<Bag> pbag_, ibag_;
  std::vector<uint8_t> pgen_, igen_;
  std::vector<uint8_t> pmod_, imod_;
  mutable std::vector<SfSample> samples_;
  mutable std::vector<bool> resolved_;
  mutable int decodedIndex_ = -1;
  mutable std::vector<int16_t> decoded_;
};

// The default value of every generator, as the SoundFont 2 format defines them.
std::array<int, kGenCount> defaultGenerators();
