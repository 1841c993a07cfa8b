// What a SoundFont bank holds, as tolvan-sf2xi --list shows it: each preset by bank and program
// with its name, the kits of bank 128, and the presets whose zones exceed the XI's sample limit.
#pragma once

#include <string>
#include <vector>

#include "kit_set.h"
#include "sound_font.h"

// One line per preset under a heading per bank ("bank 0: 128 melodic presets"), each with its
// sample count and the samples over the limit that a set leaves out.
std::string bankListing(const SoundFont& bank);

// The banks that hold presets, ascending.
std::vector<int> banksOf(const SoundFont& bank);
// "0 (128 presets), 8 (12 presets), 128 (kits: 9)" for a message.
std::string bankSummary(const SoundFont& bank);
