// Extensions for game music, each off by default: loop points that become the module's restart
// position and end, drum kits made of several XI files, and notes above the XM range folded down
// by octaves. With all of them off the conversion is exactly the one without them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_file.h"

// A kit holds at most this many XI files: the drum kit's own file and seven more.
constexpr int kMaxDrumParts = 8;

// A further kit of the drum bank (program 1..127): its one-file kit, then its further parts.
struct DrumKitSet {
  int program = 0;
  std::vector<std::string> files;
};

struct GameMusicSetup {
  bool loopPoints = false;     // loop markers or controllers set the restart position and end
  bool foldHighNotes = false;  // notes above the XM range play octaves lower instead of being lost
  bool drumParts = false;      // the drum channel plays keys from the kit's further parts
  // Parts 2 and up of the drum kit (part 1 is the drum XI file of the patch table).
  std::vector<std::string> drumPartFiles;
  bool drumKits = false;  // program changes on the drum channel pick kits of the set
  std::vector<DrumKitSet> kits;  // the set's kits beside kit 0, ascending by program
};

// A place on the grid: pattern and row.
struct GridPlace {
  int pattern = 0;
  int row = 0;
  int rowIndex() const { return pattern * kRowsPerPattern + row; }
  bool operator==(const GridPlace&) const = default;
};

// Where a song's loop starts and ends, and which convention marked each.
struct LoopPoints {
  bool hasStart = false, hasEnd = false;
  // Without a start mark the start is the song's start; the end's row is the first not played.
  GridPlace start, end;
  std::string startMark, endMark;        // "loopStart", "CC111", "CC116", "loopEnd", "CC117"
};

// The loop of a read MIDI file: the earliest loop start of any convention (marker "loopStart",
// controller 111 or 116 on any channel), and the earliest loop end ("loopEnd", controller 117)
// after it. An end that does not lie after the start, or that lies on the first row, is no end.
LoopPoints findLoopPoints(const MIDIfile& midi);

// What the extensions did in one conversion.
struct GameMusicStats {
  uint32_t foldedNotes = 0;  // note-ons moved by octaves into the XM range
  bool looped = false;       // a loop was applied
  LoopPoints loop;
  int restartPosition = 0;   // the song position the module restarts at
  int songLength = 0;        // order-list length after the loop was applied
  int drumParts = 0;         // parts of the drum kit in use (0 without the extension)
  // Per part, the samples a placed drum note used (part 0 is ConvStats::drumSampleUsed), and
  // whether the part is an instrument of the module.
  std::array<std::array<uint8_t, 16>, kMaxDrumParts> partSampleUsed{};
  std::array<bool, kMaxDrumParts> partInModule{};
  std::array<uint8_t, kMaxDrumParts> partTableValue{};  // the instrument table's value of each
  std::vector<int> kitsPlayed;  // DrumKits: the kits whose notes were placed, ascending
};

// The kit a program change on the drum channel picks from the kits a set has, as GS players
// pick it: the program's own, else the first of its group of 8, else kit 0.
int drumKitFor(int program, const std::vector<DrumKitSet>& kits);

// The XM-range note (MIDI 0..95) a MIDI note plays as: itself, or as many octaves lower as it
// takes to fall below 96.
int foldIntoXmRange(int note);

// A grid place as the report states it: bar and beat, four quarter notes to the bar.
struct BarBeat {
  int bar;   // from 1
  int beat;  // from 1
};
BarBeat barBeatOf(const GridPlace& place, int quantize);
