/*
 * Holds the one table of extensions and the operations that index or walk it. Extensions::set
 * checks a value against its row before storing it, setMusical puts the table's preset values
 * through that same check, and extensionNames turns stored values back into flags. An enumerator
 * is the index into both kTable and Extensions::value, so the rows must stand in enumeration
 * order, which is checked while compiling.
 */
#include "core/extensions.h"

namespace {
bool isSwitch(int32_t v) { return v == 1; }
bool isTailCount(int32_t v) { return v >= 1 && v <= 30; }
bool isOutputRate(int32_t v) { return v == 44100 || v == 48000; }
// Starts at 9 because the default budget of 8 is what 0, the extension being off, stands for.
bool isEventBudget(int32_t v) { return v >= 9 && v <= 1024; }

// A row's musical value must pass its own accepts, as TailChannels' 2 passes isTailCount;
// otherwise setMusical would store 0 and turn the extension off.
constexpr ExtensionInfo kTable[kExtensionCount] = {
    {Ext::Format0, "Format0", "format0",
     "read format 0 MIDI files and RIFF RMID files", nullptr, 1, isSwitch},
    {Ext::VelocityCurve, "VelocityCurve", "velocity-curve",
     "velocity, volume and expression through the 40 log10 curve of FluidSynth", nullptr, 1,
     isSwitch},
    {Ext::SustainPedal, "SustainPedal", "sustain-pedal",
     "the sustain (64) and sostenuto (66) pedals hold notes", nullptr, 1, isSwitch},
    {Ext::ExactTempo, "ExactTempo", "exact-tempo",
     "speed and BPM per row follow the tempo map within one tick", nullptr, 1, isSwitch},
    {Ext::BendRange, "BendRange", "bend-range",
     "RPN 0 sets the bend range; slides reach the bent pitch", nullptr, 1, isSwitch},
    {Ext::ReleaseTails, "ReleaseTails", "release-tails",
     "a new note takes the free channel that has been silent longest", nullptr, 1, isSwitch},
    {Ext::TailChannels, "TailChannels", "tail-channels",
     "Auto adds N channels (1 to 30) for release tails", "N", 2, isTailCount,
     "a number from 1 to 30"},
    {Ext::NoteDelay, "NoteDelay", "note-delay",
     "a note-on between rows keeps its offset as a note delay (EDx)", nullptr, 1, isSwitch},
    {Ext::EnvelopeTiming, "EnvelopeTiming", "envelope-timing",
     "envelopes and fadeouts scaled from the set's tick rate to the module's", nullptr, 1,
     isSwitch},
    {Ext::OutputRate, "OutputRate", "output-rate",
     "exact tempo for players that cut ticks to whole samples at RATE (44100 or 48000)", "RATE",
     0, isOutputRate, "44100 or 48000"},
    {Ext::LoopPoints, "LoopPoints", "loop-points",
     "a loop marked in the song (loopStart/loopEnd markers, CC111, CC116/117) becomes the "
     "module's restart position and end", nullptr, 1, isSwitch},
    {Ext::DrumParts, "DrumParts", "drum-parts",
     "drum keys play from the kit's further parts (DrumPart2... of the patch file)", nullptr, 1,
     isSwitch},
    {Ext::FoldHighNotes, "FoldHighNotes", "fold-high-notes",
     "notes above the XM range play as many octaves lower as needed", nullptr, 1, isSwitch},
    {Ext::DefaultProgram, "DefaultProgram", "default-program",
     "notes before a channel's first program change play program 0, as General MIDI players do",
     nullptr, 1, isSwitch},
    {Ext::DrumKits, "DrumKits", "drum-kits",
     "program changes on the drum channel pick the set's kits (DrumKit16... of the patch file)",
     nullptr, 1, isSwitch},
    {Ext::UnusedInstruments, "UnusedInstruments", "unused-instruments",
     "instruments and drum parts no note plays are left out of the module", nullptr, 1,
     isSwitch},
    {Ext::EventBudget, "EventBudget", "event-budget",
     "the MIDI reader keeps up to N Mi events (default 8) for the densest songs", "N",
     0, isEventBudget, "a number from 9 to 1024"},
    {Ext::UnusedSamples, "UnusedSamples", "unused-samples",
     "samples no note plays are written without their data", nullptr, 1, isSwitch},
};
// Catches a missing row too: the array size is fixed, so with one row short the last element is
// zero-filled and its id 0 differs from its index 17.
constexpr bool rowsInEnumOrder() {
  for (int i = 0; i < kExtensionCount; ++i) {
    if (static_cast<int>(kTable[i].id) != i) return false;
  }
  return true;
}
static_assert(rowsInEnumOrder(), "one row per extension, in the order of the enumeration");
}  // namespace

const ExtensionInfo& extensionInfo(Ext e) { return kTable[static_cast<int>(e)]; }

// A refused value does not leave the earlier one in place: with TailChannels at 2, setting 31
// stores 0, which turns it off, and returns false. Zero needs its own test because none of the
// predicates takes it.
bool Extensions::set(Ext e, int32_t v) {
  bool accepted = v == 0 || extensionInfo(e).accepts(v);
  value[static_cast<int>(e)] = accepted ? v : 0;
  return accepted;
}

bool Extensions::any() const {
  for (int32_t v : value) {
    if (v != 0) return true;
  }
  return false;
}

void setMusical(Extensions& x) {
  for (const ExtensionInfo& info : kTable) {
    // The rows with 0 here, OutputRate and EventBudget, keep what x holds; the others are
    // overwritten, so TailChannels at 5 becomes 2.
    if (info.musical != 0) x.set(info.id, info.musical);
  }
}

std::string extensionNames(const Extensions& x) {
  std::string names;
  for (const ExtensionInfo& info : kTable) {
    if (!x.on(info.id)) continue;
    if (!names.empty()) names += ',';
    names += info.flag;
    // A switch is complete with its flag alone. ExactTempo at 1 and TailChannels at 2 give
    // "exact-tempo,tail-channels=2".
    if (!info.value) continue;
    names += '=';
    names += std::to_string(x.get(info.id));
  }
  return names;
}
