// The demo set: a short song of ours and the handful of synthesised instruments it plays.
#pragma once

#include <cstdint>
#include <vector>

#include "xm/xi_encoder.h"

// General MIDI programs the song uses, and the drum keys of the kit.
constexpr int kLeadProgram = 80;   // Lead 1 (square)
constexpr int kBassProgram = 38;   // Synth Bass 1
constexpr int kPadProgram = 89;    // Pad 2 (warm)
constexpr int kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49;

XiInstrument leadInstrument();
XiInstrument bassInstrument();
XiInstrument padInstrument();
XiInstrument drumKit();

// The song: a format-1 MIDI file of 16 bars with a conductor track, melody, bass, chords and
// drums on channel 10.
std::vector<uint8_t> demoSongBytes();
