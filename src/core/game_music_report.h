// What the game-music extensions did in one conversion, as the report states it: where the loop
// is (bars and song positions), how many high notes were folded, and the drum kit's parts. Only
// the extensions that were on appear, so a report without them is unchanged.
#pragma once

#include <string>
#include <vector>

#include "convert/game_music.h"

struct GameMusicFacts {
  bool loopPoints = false, foldHighNotes = false, drumParts = false;  // which were on
  // Loop points.
  bool looped = false;
  std::string startMark, endMark;  // empty: the song's start or end
  BarBeat start{1, 1};             // the loop's first beat
  BarBeat end{1, 1};               // the first beat after the loop (with an end mark)
  int restartPosition = 0;
  int songLength = 0;
  // High notes.
  uint32_t foldedNotes = 0;
  // Drum parts: the parts in use, and per part the samples 1..15 no note played.
  int parts = 0;
  std::vector<std::vector<int>> unusedDrums;
};

GameMusicFacts makeGameMusicFacts(const GameMusicSetup& setup, const GameMusicStats& stats,
                                  int quantize);

// "  Loop           ..." lines in the layout of the terminal report; empty with all of them off.
std::string gameMusicText(const GameMusicFacts& f);
// JSON members to append to the report's "xm" object: ",\"loop\":{...},\"folded\":n,...";
// empty with all of them off.
std::string gameMusicJson(const GameMusicFacts& f);
