#include "cli/game_music_forms.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string line(const char* label, const std::string& text) {
  std::string head = std::string("  ") + label;
  head.resize(std::max<std::size_t>(head.size(), 17), ' ');
  return head + text + "\n";
}

std::string barJson(const BarBeat& b) {
  return "{\"bar\":" + std::to_string(b.bar) + ",\"beat\":" + std::to_string(b.beat) + "}";
}

std::string markJson(const std::string& mark) {
  return mark.empty() ? "null" : "\"" + mark + "\"";
}

std::string loopJson(const GameMusicFacts& f) {
  return "\"loop\":{\"looped\":" + std::string(f.looped ? "true" : "false") +
         ",\"startMark\":" + markJson(f.startMark) + ",\"start\":" + barJson(f.start) +
         ",\"endMark\":" + markJson(f.endMark) +
         ",\"end\":" + (f.endMark.empty() ? "null" : barJson(f.end)) +
         ",\"restart\":" + std::to_string(f.restartPosition) +
         ",\"length\":" + std::to_string(f.songLength) + "}";
}

std::string drumPartsJson(const GameMusicFacts& f) {
  std::string json = "\"drumParts\":{\"parts\":" + std::to_string(f.parts) + ",\"played\":[";
  for (std::size_t i = 0; i < f.unusedDrums.size(); ++i) {
    const GameMusicFacts::PartUse& use = f.unusedDrums[i];
    json += std::string(i ? "," : "") + "{\"part\":" + std::to_string(use.part) +
            ",\"unused\":[" + numberList(use.unused, ",") + "]}";
  }
  return json + "]}";
}
}  // namespace

std::string gameMusicText(const GameMusicFacts& f) {
  std::string text;
  for (const auto& [label, value] : gameMusicLines(f)) text += line(label.c_str(), value);
  return text;
}

std::string gameMusicJson(const GameMusicFacts& f) {
  std::string members;
  auto add = [&](const std::string& member) { members += (members.empty() ? "" : ",") + member; };
  if (f.loopPoints) add(loopJson(f));
  if (f.foldHighNotes) add("\"foldedNotes\":" + std::to_string(f.foldedNotes));
  if (f.drumKits) add("\"drumKits\":[" + numberList(f.kits, ",") + "]");
  if (f.drumParts) add(drumPartsJson(f));
  return "{" + members + "}";
}
