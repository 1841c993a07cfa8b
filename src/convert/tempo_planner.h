// The ExactTempo extension's clock: a speed and BPM for every row of the song such that the
// module's time at the start of every row stays within one tick of the MIDI file's time there.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_file.h"

struct RowTempo {
  uint8_t speed;  // ticks per row, 1..31
  uint8_t bpm;    // 32..254 (a cell holds the parameter plus one in a byte)
};

struct TempoPlan {
  std::vector<RowTempo> rows;  // one per row of the song, in song order
  // The module's time (seconds) and the MIDI time at the start of every row and after the
  // last one: what the plan was made from, for checking it.
  std::vector<double> moduleTime, midiTime;
};

// Seconds of one tick at this BPM: 2.5 / BPM, or, for a player that cuts every tick to whole
// samples of outputRate (0: none), the whole samples it plays.
double tickSeconds(int bpm, int outputRate);

// Plans `rows` rows of a grid of ticksPerPattern ticks per 64 rows, whose row r starts at tick
// r * ticksPerPattern / 64, under the tempo map (500000 microseconds per quarter note before its
// first entry). Each row takes the speed the plain search gives its tempo, and keeps the BPM of
// the row before while the clock stays within 0.4 of the shortest tick (3.9 ms, so that a change
// to a faster tempo still finds it within one tick); otherwise it takes the BPM, rounded down or
// up from the exact one, that brings the module's time closest to the MIDI time.
TempoPlan planTempo(const std::vector<TempoPoint>& map, uint16_t division,
                    uint32_t ticksPerPattern, std::size_t rows, int outputRate);
