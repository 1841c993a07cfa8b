// The texts of the conversion report: counter fields, the unused drum samples, and the lines of
// undefined patches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"

namespace ui {

// A counter field: its caption, one blank, the value in full.
std::string counterText(const std::string& caption, uint64_t value);

// The sum of the five lost-note counters (never wraps).
uint64_t lostNotesTotal(const ConvStats& stats);

// "not used" when the module has no drum kit; else the numbers of drum samples 1..15 that no
// note played, each followed by a blank, or "none".
std::string unusedDrumsText(const ConvStats& stats);

// "Undefined Patches :", then "  none" or one "  N : name" line per program used without an XI
// file, in the order the converter met them.
std::vector<std::string> undefinedPatchLines(const ConvStats& stats, const ConvSettings& settings);

}  // namespace ui
