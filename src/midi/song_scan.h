// What a Standard MIDI File plays, channel by channel: the programs its notes sound with, the
// drum keys, the notes, the tempo changes and the length. The file is read as the MIDI reader
// reads it (the same tokenizer, header checks and Format0 image) but streamed: what is kept is
// the tempo and program changes, held to the reader's budget, never the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/extensions.h"

struct TempoChange {
  uint64_t tick;
  uint32_t microsPerQuarter;
};

struct ChannelUse {
  uint32_t notes = 0;       // note-ons with a velocity other than 0
  std::set<int> programs;   // the programs (0..127) notes were played with; none on drums
  std::set<int> drumKeys;   // keys played, on the drum channel only
  std::set<int> drumKits;   // the kits (drum bank programs) its notes played, drum channel only
  // Melodic note-ons before the channel's first program change: no instrument plays them
  // (without DefaultProgram; with it they play program 0 and count among its programs).
  uint32_t notesBeforeProgram = 0;
};

struct SongScan {
  uint16_t format = 0;      // as the reader counts it: 0 for a split format 0 file
  uint16_t tracks = 0;
  uint16_t division = 0;    // ticks per quarter note
  uint64_t lengthTicks = 0; // the end of the longest track, as the reader counts ticks
  double seconds = 0;       // the length at the song's tempos (120 BPM until the first)
  std::vector<TempoChange> tempos;  // in time order
  std::array<ChannelUse, 16> channels{};
};

// Scans the file at the path; drumChannel (1..16, 0 none) is the channel whose keys are drums.
// With the DefaultProgram extension notes before a channel's first program change play program
// 0. Nothing, with midiError() set to the code the reader would fail with, when the reader would
// refuse the file (codes 1..8), or when its tempo and program changes pass the reader's budget
// (code 9).
std::optional<SongScan> scanSong(const std::string& path, int drumChannel,
                                 const Extensions& extensions = Extensions{});
