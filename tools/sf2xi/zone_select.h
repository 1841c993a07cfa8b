// Choosing the zones of a preset that an XI instrument can hold: one zone per key at the chosen
// velocity (stereo pairs mixed to one sample), and at most a given number of distinct samples.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "envelope.h"
#include "sample_filter.h"
#include "sample_pitch.h"
#include "sound_font.h"

constexpr int kXiKeys = 96;

// One sample of the instrument to be: a stretch of a bank sample with its loop, pitch and level.
struct SampleVariant {
  int sample = -1;              // index into the bank's samples
  uint32_t start = 0, end = 0;  // frames from the bank sample's start
  bool loop = false;
  uint32_t loopStart = 0, loopEnd = 0;  // frames from the bank sample's start, end exclusive
  double pitch = 0;                     // wanted relative note + finetune / 128
  int attenuation = 0;                  // centibels, as the bank sums them (may be negative)
  int pan = 0;                          // -500 (left) to 500 (right)
  int zonePan = 0;                      // the zone's own pan, whether or not pan is kept
  // Other zones sounding the same key, mixed in (the same frames from their own start): the
  // other half of a stereo pair, or a layer of the same length, loop and pitch.
  struct Layer {
    int sample;
    int attenuation;          // centibels
    uint32_t from = 0, to = 0;  // the frames it plays (for a layer that is not mixed in)
    // For a mixed layer: its own pan (-500 to 500) and filter, as the player sounds it, and
    // whether it is tuned within a cent of the chosen zone (then their waves add up).
    int pan = 0;
    BakedFilter filter = {};
    bool inTune = false;
    // For a layer that cannot be mixed in as it is but is rendered into the sample (another
    // length, loop or pitch): its pitch and loop (as the variant's), its volume envelope and the
    // chosen zone's, and the key they are played at.
    bool rendered = false;
    double pitch = 0;
    bool loop = false;
    uint32_t loopStart = 0, loopEnd = 0;
    SfEnvelope envelope = {}, chosenEnvelope = {};
    int key = 60;
    bool operator==(const Layer&) const = default;
  };
  std::vector<Layer> layers;
  // Zones sounding the key with it that cannot be mixed in as they are: rendered into the sample
  // where they can be (rendered set), else left out; the level of both is kept.
  std::vector<Layer> lostLayers;
  // Whether a layer is left out.
  bool losesLayer() const;
  // The zone's low-pass filter (and the envelope that moves it) in the data's frames.
  BakedFilter filter;

  bool operator==(const SampleVariant&) const = default;
};

// The XM relative note and finetune of a wanted pitch, the finetune rounded to a multiple of 8.
struct XmPitch {
  int relative = 0;
  int finetune = 0;
};
XmPitch splitPitch(double pitch);

// The key at which the zone plays its sample at the sample's own rate: the zone's overriding
// root key, else the sample's original pitch, else 60.
int rootKeyOf(const SoundFont& bank, const SfZone& zone);

// The sample variant that a zone plays at key (pan kept only when keepPan is set). A zone whose
// scale tuning is not 100 cents per key is tuned right for that key; the XI follows the key by
// semitones from there.
SampleVariant variantOf(const SoundFont& bank, const SfZone& zone, bool keepPan, int key);

// The sample variant of zone zi at key, with the other zones that sound key at vel mixed in
// where they can be: the other half of a stereo pair, and layers of the same length, loop and
// pitch (the mix's pitch and pan are the layers' mean). When filter is set, the zone's low-pass
// for baking into the data.
SampleVariant stereoVariant(const SoundFont& bank, const std::vector<SfZone>& zones, int zi,
                            bool keepPan, int key, int vel, const FilterUse& filter = {});

// The zone that sounds key at velocity vel: zones of that velocity first (the nearest velocity
// layer when none covers it), a left or mono sample before a right one; of layers, with
// pitches (which keeps the samples' measures over many calls), the one whose sample, as its
// data measures, sounds the key itself, else the one that sounds lowest, then the louder as
// played; without, the one the bank's tuning says sounds lowest, then the least attenuated.
// Answers -1 when no zone covers the key.
int chooseZone(const SoundFont& bank, const std::vector<SfZone>& zones, int key, int vel,
               SamplePitches* pitches = nullptr);

// What a melodic instrument holds: its samples and, for each of the 96 keys, the sample it
// plays (-1: none) and the zone that sample came from.
struct InstrumentPlan {
  std::vector<SampleVariant> samples;
  std::array<int, kXiKeys> keySample;
  std::array<int, kXiKeys> keyZone;
  int droppedSamples = 0;       // samples left out by the sample limit
  std::vector<int> droppedKeys;  // the keys they played, which now play a neighbour's sample
  std::vector<int> lostLayerKeys;  // keys where a layer sounding with the chosen one is left out
};
InstrumentPlan planInstrument(const SoundFont& bank, const std::vector<SfZone>& zones, int vel,
                              int maxSamples, const FilterUse& filter = {});

// Drops the samples that play the fewest keys until at most maxSamples are left; the keys of a
// dropped sample play the sample of the nearest key that keeps one.
void limitSamples(InstrumentPlan& plan, int maxSamples);
