// Turning a SoundFont preset into an XI instrument: the melodic programs and the drum kit.
#pragma once

#include <string>
#include <vector>

#include "drum_kit.h"
#include "envelope.h"
#include "sound_font.h"
#include "xi_writer.h"
#include "zone_select.h"

// The envelope tick rate of the converter's default settings: at 120 quarter notes per minute
// and 1/64 rows the tempo search gives speed 1, BPM 80, and a tick lasts 1 / (0.4 x BPM) s.
constexpr double kDefaultTickRate = 32.0;

// A bank sample stretch as an XI sample: data up to the loop end (nothing after it plays), the
// zone's attenuation baked in as it sounds at velocity vel (a negative one is louder as far as
// the velocity's attenuation reaches), headroomDb below that (so that loud mixes need not be
// scaled down to full scale), pitch as relative note and finetune.
XiSample xiSampleOf(const SoundFont& bank, const SampleVariant& v, double headroomDb = 0,
                    int vel = 127);

// A drum sound of the kit played at key: its sample, a looped sound played out with its own
// envelope baked in (the kit has one envelope for all its sounds), ending where it falls below
// hearing; the envelope is that of the zone that plays key (drumEnvelopeOf's).
SfEnvelope drumEnvelopeOf(const SoundFont& bank, const std::vector<SfZone>& zones, int key,
                          int vel);
XiSample drumSoundOf(const SoundFont& bank, const SampleVariant& v, const SfEnvelope& envelope,
                     int key, int vel, double headroomDb = 0);
// How long that sound rings at key, in seconds.
double drumRingSeconds(const XiSample& s, int key);

// What of the bank's voicing goes into the instruments beyond samples, pitch and envelope.
struct Voicing {
  bool filter = true;   // each zone's low-pass filter, baked into its sample data
  double filterSweep = kMaxSweepSeconds;  // how much of a note the filter follows its envelope
  bool vibrato = true;  // the vibrato LFO as the XI's auto-vibrato
  bool contentRate = false;  // each sample at the rate its content needs (else the bank's)
  int maxFadeout = kMaxFt2Fadeout;  // fadeouts beyond FT2's 0xFFF only when asked for
  // Every sample this much below the bank's level: the room that mixes louder than full scale
  // need (the tool's default is kDefaultHeadroomDb).
  double headroomDb = 0;

  FilterUse filterUse() const { return {filter, filterSweep}; }
};
constexpr double kDefaultHeadroomDb = 6.0;

// A zone's vibrato LFO (delay, frequency, depth to pitch), or its modulation LFO where that
// moves the pitch more, as the XI's auto-vibrato at the given envelope tick rate: no vibrato
// when neither moves the pitch.
XiVibrato vibratoOf(const SfZone& zone, double tickRate);

struct MelodicResult {
  XiInstrument inst;
  std::vector<int> unplayableKeys;  // keys whose note + relative reaches 120: trackers are silent
  int droppedSamples = 0;           // samples over the XI's 16, left out
  std::vector<int> droppedKeys;     // the keys those played, now playing a neighbour's sample
  std::vector<int> lostLayerKeys;   // keys where a layer that cannot be mixed in is left out
  // The bank's modulators from controllers a sample cannot follow (held at their reset values).
  std::vector<std::string> controllerModulators;
};

// The XI instrument of a melodic preset: one sample per distinct zone (at most 16), every key
// mapped (keys no zone covers play the nearest key's sample), and the envelope of the zone that
// plays middle C (or the nearest key).
MelodicResult buildMelodic(const SoundFont& bank, const SfPreset& preset, int vel, double tickRate,
                           const Voicing& voicing = {});

// The same in steps, so that the samples of an instrument can be built side by side: the plan
// and all that does not depend on the samples' data, each sample (buildMelodicSample for every
// sample below plan.samples.size(), in any order, each thread with a SoundFont of its own),
// then what depends on the samples.
struct MelodicDraft {
  MelodicResult out;        // its samples empty until built
  InstrumentPlan plan;
  std::vector<int> lowest;  // the lowest key each sample must still play at a lower rate
};
MelodicDraft draftMelodic(const SoundFont& bank, const SfPreset& preset, int vel, double tickRate,
                          const Voicing& voicing = {});
void buildMelodicSample(const SoundFont& bank, MelodicDraft& d, std::size_t i, int vel,
                        const Voicing& voicing = {});
MelodicResult finishMelodic(MelodicDraft&& d);

// How long building a sample takes, roughly: the frames it works on.
double sampleCost(const SoundFont& bank, const SampleVariant& v);

struct DrumResult {
  XiInstrument inst;
  DrumPlan plan;
};

// The drum-kit XI: sample 0 empty (key-map value 0 is "no drum"), the kit's sounds 1 to 15 with
// their pan (a looped sound played out with its own envelope baked in, since the kit has one
// envelope for all), and a ring-out envelope as long as the longest sound.
DrumResult buildDrumKit(const SoundFont& bank, const SfPreset& preset, int vel, double tickRate,
                        const Voicing& voicing = {});

// The same put together from the kit's plan and its sounds as built in the table (entries[i]
// for the plan's sound i).
class KitSounds;
DrumResult drumKitOf(const std::string& name, DrumPlan plan,
                     const std::vector<std::size_t>& entries, const KitSounds& sounds,
                     double tickRate);
// Its envelope alone: as long as its longest sound rings.
VolEnvelope drumKitEnvelope(const std::vector<std::size_t>& entries, const KitSounds& sounds,
                            double tickRate);
