// What the game-music extensions did in one conversion, as the reports state it: where the loop
// is (bars and song positions), how many high notes were folded, and the drum kit's parts. Only
// the extensions that were on appear, so a report without them is unchanged. The terminal and
// JSON forms are in cli/game_music_forms.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/game_music.h"

struct GameMusicFacts {
  bool loopPoints = false, foldHighNotes = false, drumParts = false;  // which were on
  bool drumKits = false;
  // Loop points.
  bool looped = false;
  std::string startMark, endMark;  // empty: the song's start or end
  BarBeat start{1, 1};             // the loop's first beat
  BarBeat end{1, 1};               // the first beat after the loop (with an end mark)
  int restartPosition = 0;
  int songLength = 0;
  // High notes.
  uint32_t foldedNotes = 0;
  // Drum parts: how many the kit has, and for each further part in the module the samples
  // 1..15 no note played.
  struct PartUse {
    int part;  // 2..8
    std::vector<int> unused;
  };
  int parts = 0;
  std::vector<PartUse> unusedDrums;
  // Drum kits: the kits (programs of the drum bank) whose notes the module plays.
  std::vector<int> kits;
};

// The name of a GS drum kit ("Power" for 16), or empty for a program without one.
const char* drumKitName(int program);

GameMusicFacts makeGameMusicFacts(const GameMusicSetup& setup, const GameMusicStats& stats,
                                  int quantize);

// The report's lines as (label, text): "Loop", "Folded notes", "Drum kits", "Drum parts"
// (further parts on lines with an empty label); none with all of them off.
std::vector<std::pair<std::string, std::string>> gameMusicLines(const GameMusicFacts& f);
// The numbers with the separator between them: "3 7 12".
std::string numberList(const std::vector<int>& list, const char* separator);
