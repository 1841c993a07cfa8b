/*
 * Renders GameMusicFacts either as padded terminal lines or as one JSON object. The text form
 * takes its label and value pairs from gameMusicLines, while the JSON form chooses its members by
 * the flags in the facts. The JSON helpers share the caller's writer and must close what they
 * open, or later members would land at the wrong depth.
 */
#include "cli/game_music_forms.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string line(const char* label, const std::string& text) {
  std::string head = std::string("  ") + label;
  // Pads to 17 columns: "Loop" with its two leading spaces is 6 characters and gets 11 more. The
  // max keeps resize from cutting a longer label.
  head.resize(std::max<std::size_t>(head.size(), 17), ' ');
  return head + text + "\n";
}

void barJson(JsonWriter& w, const BarBeat& b) {
  w.beginObject().key("bar").number(b.bar).key("beat").number(b.beat).end();
}

void markJson(JsonWriter& w, const std::string& mark) {
  if (mark.empty()) {
    w.null();
  } else {
    w.text(mark);
  }
}

void loopJson(JsonWriter& w, const GameMusicFacts& f) {
  w.key("loop").beginObject();
  w.key("looped").boolean(f.looped);
  // The argument writes the key before markJson runs, so the helper has only the value to add.
  markJson(w.key("startMark"), f.startMark);
  barJson(w.key("start"), f.start);
  markJson(w.key("endMark"), f.endMark);
  w.key("end");
  // The end position is written only with an end mark; the start position is written in either
  // case.
  if (f.endMark.empty()) {
    w.null();
  } else {
    barJson(w, f.end);
  }
  w.key("restart").number(f.restartPosition).key("length").number(f.songLength);
  w.end();
}

void drumPartsJson(JsonWriter& w, const GameMusicFacts& f) {
  w.key("drumParts").beginObject().key("parts").number(f.parts).key("played").beginArray();
  for (const GameMusicFacts::PartUse& use : f.unusedDrums) {
    w.beginObject().key("part").number(use.part).key("unused").beginArray();
    for (int s : use.unused) w.number(s);
    // Closes the "unused" list, then the object of this part.
    w.end().end();
  }
  w.end().end();
}
}  // namespace

std::string gameMusicText(const GameMusicFacts& f) {
  std::string text;
  for (const auto& [label, value] : gameMusicLines(f)) text += line(label.c_str(), value);
  return text;
}

void gameMusicJson(JsonWriter& w, const GameMusicFacts& f) {
  w.beginObject();
  if (f.loopPoints) loopJson(w, f);
  if (f.foldHighNotes) w.key("foldedNotes").number(f.foldedNotes);
  if (f.drumKits) {
    w.key("drumKits").beginArray();
    for (int k : f.kits) w.number(k);
    w.end();
  }
  if (f.drumParts) drumPartsJson(w, f);
  w.end();
}
