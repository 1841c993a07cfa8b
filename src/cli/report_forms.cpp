#include "cli/report_forms.h"

#include <cstdio>
#include <initializer_list>
#include <algorithm>
#include <utility>

#include "cli/game_music_forms.h"
#include "cli/hint_forms.h"

namespace {
std::string number(uint64_t v) { return std::to_string(v); }

// "  Label          text" with the labels in one column.
std::string line(const char* label, const std::string& text) {
  std::string head = std::string("  ") + label;
  head.resize(std::max<std::size_t>(head.size(), 17), ' ');
  return head + text + "\n";
}

std::string headerLine(const ReportEntry& e) {
  if (e.skipped) return e.file + "  (skipped: the module exists)\n";
  if (e.output) return e.file + "  ->  " + *e.output + "\n";
  if (e.ok) return e.file + "  (dry run: nothing written)\n";
  return e.file + "  (failed: nothing written)\n";
}

// "name value, name value, ...": reads the same for any count.
std::string facts(std::initializer_list<std::pair<const char*, uint64_t>> items) {
  std::string text;
  for (const auto& [name, value] : items) {
    text += (text.empty() ? "" : ", ") + std::string(name) + " " + number(value);
  }
  return text;
}

std::string factsText(const ConversionReport& r) {
  const MidiStats& m = r.midi;
  std::string text;
  text += line("MIDI file", facts({{"format", m.format}, {"tracks", m.tracks},
                                   {"channels", m.channels}, {"bars", m.bars}}));
  text += line("MIDI events", facts({{"notes", m.notes}, {"pan", m.pan}, {"volume", m.volume},
                                     {"expression", m.expression}, {"modulation", m.modulation},
                                     {"pitch", m.pitch}, {"tempo", m.tempo}}));
  text += line("XM module", facts({{"channels", r.channels}, {"length", r.length},
                                   {"patterns", r.patterns}, {"instruments", r.instruments},
                                   {"notes", r.notes}}));
  text += line("Lost notes", facts({{"channels", r.lostChannels},
                                    {"instruments", r.lostNoInstrument}, {"drums", r.lostDrums},
                                    {"zero volume", r.lostZeroVolume}, {"range", r.lostRange},
                                    {"total", r.lostTotal}}));
  if (r.undefinedPrograms.empty()) text += line("Undefined", "none");
  for (std::size_t i = 0; i < r.undefinedPrograms.size(); ++i) {
    const UndefinedProgram& p = r.undefinedPrograms[i];
    text += line(i == 0 ? "Undefined" : "", number(p.program) + " : " + p.name);
  }
  std::string beforeProgram = beforeProgramText(r);
  if (!beforeProgram.empty()) {
    text += line("No program", beforeProgram + " (--default-program plays them as program 0)");
  }
  std::string drums = unusedDrumsText(r);
  if (!r.hasDrumKit) drums = "not used (no drum kit)";
  while (!drums.empty() && drums.back() == ' ') drums.pop_back();
  text += line("Unused drums", drums);
  return text;
}
}  // namespace

std::string reportText(const ReportEntry& e) {
  std::string text = headerLine(e);
  if (e.facts) text += factsText(*e.facts);
  if (e.facts && e.game) text += gameMusicText(*e.game);
  if (e.extensions.any()) text += line("Extensions", extensionNames(e.extensions));
  return text + hintText(e.hints, e.warning);
}

namespace {
// The byte sequences of UTF-8 that stand for a character: whole and in shortest form, and
// no surrogate; answers the length of the one at i, or 0.
std::size_t utf8Length(const std::string& text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (c >= 0xE0 && c <= 0xEF) n = 3;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
  if (n == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))) return 0;
  return n;
}

// A JSON string literal; `other` gives the code unit of each byte that is not part of UTF-8.
template <typename Other>
std::string jsonLiteral(const std::string& text, Other other) {
  std::string out = "\"";
  auto hex = [&out](unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      hex(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (std::size_t n = utf8Length(text, i)) {
      out.append(text, i, n);
      i += n - 1;
    } else {
      hex(other(c));
    }
  }
  return out + "\"";
}
}  // namespace

std::string jsonPath(const std::string& path) {
  return jsonLiteral(path, [](unsigned char c) { return 0xDC00u + c; });
}

std::string jsonString(const std::string& text) {
  return jsonLiteral(text, [](unsigned char c) { return unsigned{c}; });
}

namespace {
std::string field(const char* key, const std::string& value) {
  return std::string("\"") + key + "\":" + value;
}

std::string midiJson(const MidiStats& m) {
  return "{" + field("format", number(m.format)) + "," + field("tracks", number(m.tracks)) + "," +
         field("channels", number(m.channels)) + "," + field("bars", number(m.bars)) + "," +
         field("notes", number(m.notes)) + "," + field("pan", number(m.pan)) + "," +
         field("volume", number(m.volume)) + "," + field("expression", number(m.expression)) +
         "," + field("pitch", number(m.pitch)) + "," + field("tempo", number(m.tempo)) + "," +
         field("modulation", number(m.modulation)) + "}";
}

// ",\"extensions\":{...}" with the extensions that are on; nothing when none is.
std::string extensionsJson(const Extensions& x) {
  if (!x.any()) return "";
  std::string members;
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    if (!x.on(info.id)) continue;
    if (!members.empty()) members += ",";
    members += field(info.flag, info.value ? number(x.get(info.id)) : std::string("true"));
  }
  return "," + field("extensions", "{" + members + "}");
}

std::string xmJson(const ConversionReport& r) {
  std::string lost = "{" + field("channels", number(r.lostChannels)) + "," +
                     field("instruments", number(r.lostNoInstrument)) + "," +
                     field("beforeProgram", number(r.lostBeforeProgram)) + "," +
                     field("drums", number(r.lostDrums)) + "," +
                     field("zeroVolume", number(r.lostZeroVolume)) + "," +
                     field("range", number(r.lostRange)) + "," +
                     field("total", number(r.lostTotal)) + "}";
  std::string undefined = "[";
  for (const UndefinedProgram& p : r.undefinedPrograms) {
    if (undefined.size() > 1) undefined += ",";
    undefined += "{" + field("program", number(p.program)) + "," +
                 field("name", jsonString(p.name)) + "}";
  }
  undefined += "]";
  std::string drums = "[";
  for (int s : r.unusedDrums) drums += (drums.size() > 1 ? "," : "") + number(s);
  drums += "]";
  return "{" + field("channels", number(r.channels)) + "," + field("length", number(r.length)) +
         "," + field("patterns", number(r.patterns)) + "," +
         field("instruments", number(r.instruments)) + "," + field("notes", number(r.notes)) +
         "," + field("lost", lost) + "," + field("undefinedPrograms", undefined) + "," +
         field("drumKit", r.hasDrumKit ? "true" : "false") + "," +
         field("unusedDrums", drums) + "}";
}
}  // namespace

std::string reportJson(const ReportEntry& e) {
  std::string error = "null";
  if (!e.ok) {
    error = "{" + field("title", jsonString(e.errorTitle)) + "," +
            field("message", jsonString(e.errorMessage)) + "," +
            field("file", jsonPath(e.errorFile)) + "," +
            field("reason", jsonString(e.errorReason)) + "," +
            field("hint", jsonString(e.errorHint)) + "}";
  }
  return "{" + field("version", number(kReportJsonVersion)) + "," +
         field("file", jsonPath(e.file)) + "," +
         field("output", e.output ? jsonPath(*e.output) : "null") + "," +
         field("ok", e.ok ? "true" : "false") + "," +
         field("skipped", e.skipped ? "true" : "false") + "," + field("error", error) + "," +
         field("midi", e.facts ? midiJson(e.facts->midi) : "null") + "," +
         field("xm", e.facts ? xmJson(*e.facts) : "null") +
         (e.facts && e.game ? "," + field("gameMusic", gameMusicJson(*e.game)) : "") +
         extensionsJson(e.extensions) + hintJson(e.hints, e.warning) + "}";
}

std::string summaryText(const BatchSummary& s) {
  std::string text = number(s.files) + (s.files == 1 ? " file: " : " files: ") +
                     number(s.converted) + " converted";
  if (s.skipped > 0) text += ", " + number(s.skipped) + " skipped";
  text += ", " + number(s.failed) + " failed";
  if (s.done() < s.files) text += ", " + number(s.files - s.done()) + " not done";
  return text;
}

std::string summaryJson(const BatchSummary& s) {
  return "{\"version\":" + number(kReportJsonVersion) + ",\"summary\":{\"files\":" +
         number(s.files) + ",\"converted\":" + number(s.converted) + ",\"skipped\":" +
         number(s.skipped) + ",\"failed\":" + number(s.failed) + "}}";
}
