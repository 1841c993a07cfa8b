// What a song uses that the module leaves out with the extensions that are off, each with the
// measure that shows it and the flag that would carry it; and the warning of a module with more
// patterns than common players play. The reports (window, text, JSON) list them; the conversion
// itself is never changed by them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "core/extensions.h"

// What the song's bytes show, read without the converter (a format 0 file as well).
struct SongUse {
  uint16_t format = 1;
  uint32_t pedalEvents = 0;        // controllers 64 and 66
  int bendRange = 2;               // the widest bend range RPN 0 sets, in semitones
  double tempoDriftMs = 0;         // per minute of the song, at the settings' grid
  std::vector<int> drumKits;       // programs other than 0 on the drum channel, ascending
  uint32_t notesBeforeProgram = 0; // melodic notes on a channel before its first program change
  uint32_t notesAboveRange = 0;    // melodic notes at key 96 and up
};

// Reads the file; nothing when it is not a MIDI file (or too large to be one).
std::optional<SongUse> readSongUse(const std::string& path, const ConvSettings& settings);

struct SongHint {
  std::string key;      // name in the JSON report: "sustainPedal"
  double measure;       // the number the text gives
  std::string text;     // "sustain pedal: 212 events"
  std::string flag;     // the flag that carries it ("--sustain-pedal"); empty when none does
};

// The hints of the extensions that are off, in a fixed order.
std::vector<SongHint> songHints(const SongUse& use, const Extensions& x);

// Above this many patterns Schism Tracker and libmodplug stop playing.
constexpr uint32_t kPlayerPatternLimit = 240;
// The warning of a module with more patterns than that, with the coarser grid (-q) that would
// fit (each coarser grid halves the rows); empty when the module fits.
std::string patternWarning(uint32_t patterns, int16_t quantize);
