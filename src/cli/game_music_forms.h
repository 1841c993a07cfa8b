// The game-music extensions' part of the command line's reports: the terminal lines and the
// JSON object.
#pragma once

#include <string>

#include "cli/json_writer.h"
#include "run/game_music_report.h"

// The lines in the layout of the terminal report ("  Loop           ...").
std::string gameMusicText(const GameMusicFacts& f);
// Writes the facts as one JSON object: {"loop":{...},"foldedNotes":n,"drumParts":{...}}, each
// member only when its extension was on.
void gameMusicJson(JsonWriter& w, const GameMusicFacts& f);
