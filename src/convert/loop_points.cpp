// Finding a song's loop in its markers and controllers, and the grid places the report states.
#include <algorithm>

#include "convert/game_music.h"

namespace {
constexpr int kLoopStartRpg = 111;   // RPG Maker: loop start, the song loops at its end
constexpr int kLoopStartEmidi = 116; // EMIDI track loop start
constexpr int kLoopEndEmidi = 117;   // EMIDI track loop end
// Keeps the earliest candidate; among candidates on one row the first one read.
void keepEarliest(bool& has, GridPlace& place, std::string& mark, const GridPlace& found,
                  const char* name) {
  if (has && place.rowIndex() <= found.rowIndex()) return;
  has = true;
  place = found;
  mark = name;
}
}  // namespace

int foldIntoXmRange(int note) {
  while (note >= 96) note -= 12;
  return note;
}

BarBeat barBeatOf(const GridPlace& place, int quantize) {
  int q = std::clamp(quantize, 0, 3);
  int rowsPerBeat = 16 >> q, rowsPerBar = 64 >> q;
  int rows = place.rowIndex();
  return BarBeat{rows / rowsPerBar + 1, rows % rowsPerBar / rowsPerBeat + 1};
}

LoopPoints findLoopPoints(const MIDIfile& midi) {
  LoopPoints p;
  std::vector<std::pair<GridPlace, std::string>> ends;
  for (const LoopMarker& m : midi.loopMarkers) {
    GridPlace at{m.pattern, m.row};
    if (m.start) keepEarliest(p.hasStart, p.start, p.startMark, at, "loopStart");
    if (!m.start) ends.emplace_back(at, "loopEnd");
  }
  for (int j = 0; j < midi.patternCount(); ++j) {
    for (int r = 0; r < kRowsPerPattern; ++r) {
      for (const GridEvent& e : midi.grid[j].rows[r]) {
        if (e.type != 11 || e.channel < 1) continue;
        GridPlace at{j, r};
        if (e.data1 == kLoopStartRpg) keepEarliest(p.hasStart, p.start, p.startMark, at, "CC111");
        if (e.data1 == kLoopStartEmidi) {
          keepEarliest(p.hasStart, p.start, p.startMark, at, "CC116");
        }
        if (e.data1 == kLoopEndEmidi) ends.emplace_back(at, "CC117");
      }
    }
  }
  int after = p.hasStart ? p.start.rowIndex() : 0;
  for (const auto& [at, name] : ends) {
    if (at.rowIndex() > after) keepEarliest(p.hasEnd, p.end, p.endMark, at, name.c_str());
  }
  return p;
}

