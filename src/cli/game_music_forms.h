// The game-music extensions' part of the command line's reports: the terminal lines and the
// JSON object.
#pragma once

#include <string>

#include "run/game_music_report.h"

// The lines in the layout of the terminal report ("  Loop           ...").
std::string gameMusicText(const GameMusicFacts& f);
// The facts as one JSON object: {"loop":{...},"foldedNotes":n,"drumParts":{...}}, each member
// only when its extension was on.
std::string gameMusicJson(const GameMusicFacts& f);
