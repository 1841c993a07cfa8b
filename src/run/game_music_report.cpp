/*
 * Gathers the facts of one conversion and words them as labelled report lines. makeGameMusicFacts
 * copies the switches from the setup and the results from the statistics, turning loop positions
 * into bars and beats. gameMusicLines then builds its text from those facts alone, so it needs
 * neither the setup nor the statistics.
 */
#include "run/game_music_report.h"

GameMusicFacts makeGameMusicFacts(const GameMusicSetup& setup, const GameMusicStats& stats,
                                  int quantize) {
  GameMusicFacts f;
  f.loopPoints = setup.loopPoints;
  f.foldHighNotes = setup.foldHighNotes;
  f.drumParts = setup.drumParts;
  f.drumKits = setup.drumKits;
  f.kits = stats.kitsPlayed;
  const LoopPoints& loop = stats.loop;
  f.looped = stats.looped;
  f.startMark = loop.hasStart ? loop.startMark : "";
  f.endMark = loop.hasEnd ? loop.endMark : "";
  // Without a mark the field keeps bar 1 beat 1, which loopText does not print because it tests
  // the mark's text first.
  if (loop.hasStart) f.start = barBeatOf(loop.start, quantize);
  if (loop.hasEnd) f.end = barBeatOf(loop.end, quantize);
  f.restartPosition = stats.restartPosition;
  f.songLength = stats.songLength;
  f.foldedNotes = stats.foldedNotes;
  f.parts = stats.drumParts;
  for (int p = 1; p < stats.drumParts; ++p) {
    // p counts from 0 and the first part is left out, so p = 1 is reported as part 2.
    if (!stats.partInModule[p]) continue;
    GameMusicFacts::PartUse use{p + 1, {}};
    for (int s = 1; s < 16; ++s) {
      if (stats.partSampleUsed[p][s] == 0) use.unused.push_back(s);
    }
    f.unusedDrums.push_back(use);
  }
  return f;
}

namespace {
std::string barText(const BarBeat& b) {
  return "bar " + std::to_string(b.bar) + " beat " + std::to_string(b.beat);
}

std::string loopText(const GameMusicFacts& f) {
  if (!f.looped) return "none marked: the song restarts at its start";
  std::string from =
      f.startMark.empty() ? "the start" : barText(f.start) + " (" + f.startMark + ")";
  // The end is exclusive: "before bar 9 beat 1" means the loop plays through to the end of bar 8.
  std::string to =
      f.endMark.empty() ? "the end" : "before " + barText(f.end) + " (" + f.endMark + ")";
  return "from " + from + " to " + to + "; restart at order " +
         std::to_string(f.restartPosition) + " of " + std::to_string(f.songLength);
}
}  // namespace

const char* drumKitName(int program) {
  switch (program) {
    case 0: return "Standard";
    case 8: return "Room";
    case 16: return "Power";
    case 24: return "Electronic";
    case 25: return "TR-808";
    case 32: return "Jazz";
    case 40: return "Brush";
    case 48: return "Orchestra";
    case 56: return "SFX";
    default: return "";
  }
}

// The separator goes before each number but the first, so none trails; an empty list gives empty
// text.
std::string numberList(const std::vector<int>& list, const char* separator) {
  std::string text;
  for (int n : list) text += (text.empty() ? "" : separator) + std::to_string(n);
  return text;
}

std::vector<std::pair<std::string, std::string>> gameMusicLines(const GameMusicFacts& f) {
  std::vector<std::pair<std::string, std::string>> lines;
  if (f.loopPoints) lines.emplace_back("Loop", loopText(f));
  if (f.foldHighNotes) lines.emplace_back("Folded notes", std::to_string(f.foldedNotes));
  if (f.drumKits) {
    std::string kits;
    for (int k : f.kits) {
      std::string name = drumKitName(k);
      // Program 16 gives "16 Power"; a program without a name, such as 5, gives just "5".
      kits += (kits.empty() ? "" : ", ") + std::to_string(k) + (name.empty() ? "" : " " + name);
    }
    lines.emplace_back("Drum kits", kits.empty() ? "none played" : kits);
  }
  // Further parts exist but none is in the module; without this line the report would not mention
  // them.
  if (f.drumParts && f.parts > 1 && f.unusedDrums.empty()) {
    lines.emplace_back("Drum parts", "no further part played");
  }
  for (std::size_t i = 0; i < f.unusedDrums.size(); ++i) {
    const GameMusicFacts::PartUse& use = f.unusedDrums[i];
    // A second part that left samples 3 and 7 unplayed reads "part 2: unused 3 7".
    std::string unused = use.unused.empty() ? "none" : numberList(use.unused, " ");
    lines.emplace_back(i == 0 ? "Drum parts" : "",
                       "part " + std::to_string(use.part) + ": unused " + unused);
  }
  return lines;
}
