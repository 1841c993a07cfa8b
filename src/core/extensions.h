// Extensions: opt-in stages that make the module sound more like the song than the plain
// conversion does. Every one is off unless asked for; with all of them off every stage works
// exactly as without this record.
//
// One table (extensionInfo) describes each extension once: its key in the settings file, its
// command-line flag, its help line, the values it accepts and the value --musical gives it. The
// settings file, the command line, the report and the fuzz targets all walk that table, so adding
// an extension is one enumerator, one table row, and the stage that reads it.
#pragma once

#include <cstdint>
#include <string>

enum class Ext : int {
  Format0,         // format 0 files and the RIFF "RMID" wrapper are read
  VelocityCurve,   // note volume through the General MIDI synthesizers' curve
  SustainPedal,    // controller 64 (and 66) hold note-offs
  ExactTempo,      // speed and BPM per row follow the tempo map
  BendRange,       // RPN 0 sets the bend range; slides reach the bent pitch
  ReleaseTails,    // a new note takes the free channel whose last note ended longest ago
  TailChannels,    // extra channels for tails when Auto works out the count (value: how many)
  NoteDelay,       // a note-on between rows keeps its offset as a note delay
  EnvelopeTiming,  // instrument envelopes scaled from the set's tick rate to the module's
  OutputRate,      // exact tempo corrected for players cutting ticks into whole samples (rate)
  LoopPoints,      // loop markers and controllers set the restart position and the song's end
  DrumParts,       // the drum channel plays keys from the kit's further parts ("DrumPart2", ...)
  FoldHighNotes,   // notes above the XM range play octaves lower instead of being lost
  DefaultProgram,  // notes before a channel's first program change play program 0
  DrumKits,        // program changes on the drum channel pick the set's kits ("DrumKit16", ...)
  UnusedInstruments,  // instruments no note plays are left out of the module
  EventBudget,     // the MIDI reader's budget of stored events, raised (value: Mi events)
  UnusedSamples,   // samples no note plays keep their header but not their data
  Count
};
constexpr int kExtensionCount = static_cast<int>(Ext::Count);

struct ExtensionInfo {
  Ext id;
  const char* key;    // key of the settings file's "Config" section
  const char* flag;   // command line: --flag turns it on, --no-flag off
  const char* help;   // one line for the help texts
  const char* value;  // name of the value for extensions that take one (null: a switch)
  int32_t musical;    // value that --musical gives (0: --musical leaves it alone)
  bool (*accepts)(int32_t value);  // values the setting may hold besides 0
  const char* takes = nullptr;     // those values as a usage error names them
};

const ExtensionInfo& extensionInfo(Ext e);

// The values of every extension; 0 is off. Switches hold 1 when on.
struct Extensions {
  int32_t value[kExtensionCount] = {};

  int32_t get(Ext e) const { return value[static_cast<int>(e)]; }
  bool on(Ext e) const { return get(e) != 0; }
  // Stores the value when the extension accepts it, else 0; answers whether it was accepted.
  bool set(Ext e, int32_t v);
  bool any() const;
};

// Every extension except the output-rate correction, at the value of its table row.
void setMusical(Extensions& x);
// The flags of the extensions that are on, in table order, with their values where they take
// one: "exact-tempo", "tail-channels=2".
std::string extensionNames(const Extensions& x);
