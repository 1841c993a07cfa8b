// SoundFont modulators: the default ones every player has, the bank's own (instrument and preset
// zones) merged over them as a player does for a note, and their value where every source is
// fixed for a built sample: the note-on velocity at the set's velocity, the key at the zone's
// key, the controllers at their General MIDI reset values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SfZone;

struct SfModulator {
  uint16_t src = 0;     // primary source: index, CC flag, direction, polarity, curve type
  uint16_t dest = 0;    // the generator it moves
  uint16_t amtSrc = 0;  // secondary source, scaling the amount
  double amount = 0;
  bool own = false;     // the bank's (a default one the bank redefines included)

  // Modulators of the same sources and destination are one modulator (the amount differs).
  bool sameAs(const SfModulator& o) const {
    return src == o.src && dest == o.dest && amtSrc == o.amtSrc;
  }
  bool operator==(const SfModulator&) const = default;
};

// A modulator record as a zone's list holds it (10 bytes: source, destination, amount, amount
// source, transform). A transform other than linear or an unknown curve disables it (amount 0),
// as a primary source of "no controller" does. False for one that is left out: a source that
// is not a valid controller, or a destination that is another modulator.
bool readModulator(const uint8_t* record, SfModulator& m);

// A zone's own list as a player keeps it: of modulators that are one, the last.
void dropRepeats(std::vector<SfModulator>& list);

// The ten default modulators (velocity, mod wheel and pressure, volume, pan, expression,
// reverb, chorus, pitch wheel).
std::vector<SfModulator> defaultModulators();

// Merges a zone's modulators (its own list, and those of its list's global zone that it does not
// redefine) into a note's: an instrument zone's replace the amount of one the note has, a preset
// zone's add to it (one of amount 0 is left out); others join the list.
void mergeInstrumentModulators(std::vector<SfModulator>& note, const std::vector<SfModulator>& local,
                               const std::vector<SfModulator>& global);
void mergePresetModulators(std::vector<SfModulator>& note, const std::vector<SfModulator>& local,
                           const std::vector<SfModulator>& global);

// The modulator's value with every source at its value for a note at key and velocity vel:
// controllers at their reset values (volume 100, pan and balance 64, expression 127, sound
// controllers 70-79 at 64, the pitch wheel centred with a range of 2 semitones, the rest 0).
// The default velocity-to-cutoff modulator is 0, as FluidSynth plays it.
double modulatorValue(const SfModulator& m, int key, int vel);

// Whether the converter plays what the modulator does (note velocity to attenuation, volume,
// expression, pan, pitch wheel): then the built sample leaves it out.
bool playedByConverter(const SfModulator& m);

// Whether one of its sources is a controller a built sample cannot follow while a note sounds
// (the mod wheel, any other controller, pressure, the pitch wheel): the sample holds its value
// at the controllers' reset values only.
bool followsController(const SfModulator& m);

// "mod wheel -> vibrato depth", for the tool's account.
std::string modulatorText(const SfModulator& m);

// The texts of the bank's own modulators of the zones that follow a controller (of an amount
// other than 0), each once, in the order first met.
std::vector<std::string> controllerModulators(const std::vector<SfZone>& zones);

// Adds to the zone's generators what its modulators (z.mods) add for a note at key and vel:
// cutoff, resonance, attenuation (in the generator's units, of which players apply 0.4: a
// modulator's centibels count in full), pitch (coarse and fine tune, as fine tune), vibrato
// depth, and the envelopes and their depths. Of a modulator the converter plays, only what a
// bank's amount adds beyond the default one's.
void bakeModulators(SfZone& z, int key, int vel);
