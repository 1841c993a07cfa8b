// What a Standard MIDI File plays, channel by channel: the programs its notes sound with, the
// drum keys, the notes, the tempo changes and the length. Read for --info and --check-patches
// after the MIDI reader has accepted the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // (without defaultProgram; with it they play program 0 and count among its programs).
  uint32_t notesBeforeProgram = 0;
};

struct SongScan {
  uint16_t format = 0;
  uint16_t tracks = 0;
  uint16_t division = 0;    // ticks per quarter note
  uint64_t lengthTicks = 0; // the end of the longest track
  double seconds = 0;       // the length at the song's tempos (120 BPM until the first)
  std::vector<TempoChange> tempos;  // in time order
  std::array<ChannelUse, 16> channels{};
};

// Scans the file's bytes; drumChannel (1..16, 0 none) is the channel whose keys are drums, and
// defaultProgram says that notes before a channel's first program change play program 0.
// Nothing when the file cannot be read or its header is not a MIDI header; a track that ends
// early ends the scan of that track.
std::optional<SongScan> scanSong(const std::string& path, int drumChannel,
                                 bool defaultProgram = false);
