// The report's hints on a terminal: what the song uses that the module leaves out, with the flag
// that carries each, and the pattern-count warning; as text lines and as JSON members.
#pragma once

#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "run/song_hints.h"

// "  Left out       sustain pedal: 212 events (--sustain-pedal, or --musical)" and one line
// per further hint with an empty label, then "  Warning        ..."; nothing without hints.
std::string hintText(const std::vector<SongHint>& hints, const std::string& warning);
// The members "leftOut":[...] and "warning":"...", each only when there is one.
void hintJson(JsonWriter& w, const std::vector<SongHint>& hints, const std::string& warning);
