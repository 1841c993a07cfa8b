// SoundFont banks on arbitrary bytes: the structure check and the preset data reading either
// open the bank or throw SoundFontError, and every preset of an opened bank resolves to zones
// that name a sample of the bank and plan into an instrument the XI format can hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bank_layout.h"
#include "drum_kit.h"
#include "fuzz_support.h"
#include "sound_font.h"
#include "zone_select.h"

namespace {
// The first presets are enough to reach every path; more would only repeat them.
constexpr std::size_t kPresetsTried = 4;

void checkPreset(const SoundFont& bank, const SfPreset& preset) {
  std::vector<SfZone> zones = bank.zones(preset);
  for (const SfZone& z : zones) {
    FUZZ_CHECK(z.sample >= 0 && z.sample < bank.sampleCount());
    FUZZ_CHECK(z.keyLo <= z.keyHi && z.velLo <= z.velHi);
  }
  InstrumentPlan plan = planInstrument(bank, zones, 100, 16);
  FUZZ_CHECK(plan.samples.size() <= 16);
  for (const SampleVariant& v : plan.samples) {
    const SfSample& s = bank.sample(v.sample);
    FUZZ_CHECK(v.start <= v.end && v.end <= s.end - s.start);
    FUZZ_CHECK(!v.loop || (v.loopStart < v.loopEnd && v.loopEnd <= v.end));
  }
  for (int k : plan.keySample) FUZZ_CHECK(k < static_cast<int>(plan.samples.size()));
  DrumPlan kit = planDrumKit(bank, zones, 100);
  FUZZ_CHECK(kit.sounds.size() <= kMaxDrumSounds);
  for (uint8_t k : kit.keyMap) FUZZ_CHECK(k <= kit.sounds.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  try {
    SoundFont bank(memorySource(std::vector<uint8_t>(data, data + size)));
    for (std::size_t i = 0; i < bank.presets().size() && i < kPresetsTried; i++) {
      checkPreset(bank, bank.presets()[i]);
    }
  } catch (const SoundFontError&) {
    // A damaged bank: refused with a message, as it should be.
  }
  return 0;
}
