// XM volume envelopes built from a SoundFont zone's volume envelope, for a given tick rate.
#pragma once

#include <cstdint>
#include <vector>

#include "sound_font.h"
#include "xm/xi_encoder.h"

// A zone's volume envelope in seconds and decibels of attenuation.
struct SfEnvelope {
  double delay = 0, attack = 0, hold = 0, decay = 0, release = 0;
  double sustainDb = 0;  // level of the sustain phase below full, in dB
  bool operator==(const SfEnvelope&) const = default;
};

// The zone's envelope as it plays at key (hold and decay follow the key when the zone asks).
SfEnvelope envelopeOf(const SfZone& zone, int key);

// Below this attenuation an XM envelope value (0-64) rounds to zero: where a held note's envelope
// counts as silent.
constexpr double kSilentDb = 42.0;
// The level in dB below full of a held note's volume envelope t seconds after its start.
double heldLevelDb(const SfEnvelope& e, double t);
// Whether heldLevelDb(e, t) has come to the sustain level, where it stays: it answers exactly
// e.sustainDb from there on (for every later t too).
bool heldAtSustain(const SfEnvelope& e, double t);
// The envelope's mean power over a held note's first `seconds`, in dB below full.
double meanHeldLevelDb(const SfEnvelope& e, double seconds);

// A melodic envelope: delay, attack, hold, the decay (linear in dB, so a curve of points) down to
// the sustain level, where it holds until key-off; after key-off the fadeout stands in for the
// release, falling 20 dB when the release does. FT2 takes fadeouts up to 0xFFF (a fade of 8
// ticks at most); where a release is faster than maxFadeout allows and the note sustains above
// silence, points after the sustain point, which players run through after key-off, carry it
// beside that fade (so that together they fall 20 dB when the release does).
constexpr int kMaxFt2Fadeout = 0xFFF;
constexpr int kMaxFadeout = 0x7FFF;
VolEnvelope melodicEnvelope(const SfEnvelope& env, double tickRate,
                            int maxFadeout = kMaxFt2Fadeout);

// A drum envelope without sustain point: full level for ringSeconds, then a short fall to zero,
// so that a key-off never cuts a drum and a looped drum sample still ends.
VolEnvelope drumEnvelope(double ringSeconds, double tickRate);
