// A SoundFont 2 bank read through libgig: preset headers, the zones of a preset resolved down to
// one generator set per sample zone, and the sample data.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sf2 {
class File;
}
namespace RIFF {
class File;
}

// Generator numbers of the SoundFont 2 format that the tool reads.
enum SfGen : int {
  kGenStartOffset = 0,
  kGenEndOffset = 1,
  kGenLoopStartOffset = 2,
  kGenLoopEndOffset = 3,
  kGenStartCoarse = 4,
  kGenEndCoarse = 12,
  kGenPan = 17,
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
  uint16_t type = 1;        // 1 mono, 2 right, 4 left, 8 linked; 0x8000 ROM
};

// One playable zone of a preset: an instrument zone with the preset zone's additions applied.
struct SfZone {
  int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
  int sample = -1;  // index into the bank's samples
  std::array<int, kGenCount> gen{};

  bool coversKey(int key) const { return key >= keyLo && key <= keyHi; }
  bool coversVel(int vel) const { return vel >= velLo && vel <= velHi; }
};

struct SfPreset {
  std::string name;
  int bank = 0;
  int program = 0;
  int index = 0;  // index of the preset in the bank
};

class SoundFont {
public:
  // Opens and parses the bank. Throws RIFF::Exception (with its message) for a missing or damaged
  // file, as libgig does.
  explicit SoundFont(const std::string& path);
  ~SoundFont();
  SoundFont(const SoundFont&) = delete;
  SoundFont& operator=(const SoundFont&) = delete;

  const std::vector<SfPreset>& presets() const { return presets_; }
  const SfPreset* findPreset(int bank, int program) const;
  // The zones of a preset, in file order; zones that name no valid sample are left out.
  std::vector<SfZone> zones(const SfPreset& preset) const;
  const SfSample& sample(int index) const { return samples_[index]; }
  int sampleCount() const { return static_cast<int>(samples_.size()); }
  // Frames [from, to) of a sample, counted from the sample's start, as 16-bit PCM. Frames that
  // the bank does not hold read as silence.
  std::vector<int16_t> pcm(int index, uint32_t from, uint32_t to) const;

private:
  class Bank;
  std::unique_ptr<RIFF::File> riff_;
  std::unique_ptr<Bank> bank_;
  std::vector<SfPreset> presets_;
  std::vector<SfSample> samples_;
};

// The default value of every generator, as the SoundFont 2 format defines them.
std::array<int, kGenCount> defaultGenerators();
