/*
 * Turns a finished ReportEntry or BatchSummary into a string, as aligned text lines or as JSON
 * built with a JsonWriter. reportText and reportJson take the same entry and let its optional
 * members decide what appears: without facts the text drops to its head line, extensions and
 * hints, while the JSON keeps "midi" and "xm" as null. The JSON helpers append to the one writer
 * passed to them, so a helper without a key of its own must be called right after the key it
 * answers. No state is kept between calls, and printing is left to the caller.
 */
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
  // The text starts at column 17: "  MIDI file" is 11 characters long and gets 6 spaces. The max
  // keeps a longer label whole, where a plain resize to 17 would cut it.
  head.resize(std::max<std::size_t>(head.size(), 17), ' ');
  return head + text + "\n";
}

std::string headerLine(const ReportEntry& e) {
  // The order of the tests matters. A skipped entry and a written one are both ok as well, so
  // testing ok first would report either as a dry run.
  if (e.skipped) return e.file + "  (skipped: the module exists)\n";
  if (e.output) return e.file + "  ->  " + *e.output + "\n";
  if (e.ok) return e.file + "  (dry run: nothing written)\n";
  return e.file + "  (failed: nothing written)\n";
}

// "name value, name value, ...": reads the same for any count.
std::string facts(std::initializer_list<std::pair<const char*, uint64_t>> items) {
  std::string text;
  for (const auto& [name, value] : items) {
    // The separator goes before each item but the first, so {"format", 1}, {"tracks", 5} gives
    // "format 1, tracks 5".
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
    // Only the first program carries the label; an empty label still fills the 17 columns, so the
    // further programs line up beneath it.
    text += line(i == 0 ? "Undefined" : "", number(p.program) + " : " + p.name);
  }
  std::string beforeProgram = beforeProgramText(r);
  if (!beforeProgram.empty()) {
    text += line("No program", beforeProgram + " (--default-program plays them as program 0)");
  }
  std::string drums = unusedDrumsText(r);
  // Without a drum kit the list is replaced, whatever unusedDrumsText answered. The loop below
  // then strips trailing spaces, testing for an empty string first because back() may not be
  // called on one.
  if (!r.hasDrumKit) drums = "not used (no drum kit)";
  while (!drums.empty() && drums.back() == ' ') drums.pop_back();
  text += line("Unused drums", drums);
  return text;
}
}  // namespace

std::string reportText(const ReportEntry& e) {
  std::string text = headerLine(e);
  // The test is on facts and not on ok, since a conversion whose write failed still has figures
  // worth showing.
  if (e.facts) text += factsText(*e.facts);
  if (e.facts && e.game) text += gameMusicText(*e.game);
  if (e.extensions.any()) text += line("Extensions", extensionNames(e.extensions));
  return text + hintText(e.hints, e.warning);
}

namespace {
void midiJson(JsonWriter& w, const MidiStats& m) {
  w.beginObject();
  w.key("format").number(m.format).key("tracks").number(m.tracks);
  w.key("channels").number(m.channels).key("bars").number(m.bars);
  w.key("notes").number(m.notes).key("pan").number(m.pan).key("volume").number(m.volume);
  w.key("expression").number(m.expression).key("pitch").number(m.pitch);
  w.key("tempo").number(m.tempo).key("modulation").number(m.modulation);
  w.end();
}

// "extensions":{...} with the extensions that are on; nothing when none is.
void extensionsJson(JsonWriter& w, const Extensions& x) {
  // Returning before the key is written leaves the member out altogether. The key is written in
  // here for that reason, so the caller must not write one first.
  if (!x.any()) return;
  w.key("extensions").beginObject();
  for (int i = 0; i < kExtensionCount; ++i) {
    // The cast relies on the Ext values running from 0 to kExtensionCount - 1 without gaps.
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    if (!x.on(info.id)) continue;
    w.key(info.flag);
    // An extension that carries a value is written as its number, a plain switch as true; those
    // that are off were passed over above, so false is not written.
    if (info.value) {
      w.number(x.get(info.id));
    } else {
      w.boolean(true);
    }
  }
  w.end();
}

void lostJson(JsonWriter& w, const ConversionReport& r) {
  w.beginObject();
  w.key("channels").number(r.lostChannels).key("instruments").number(r.lostNoInstrument);
  w.key("beforeProgram").number(r.lostBeforeProgram).key("drums").number(r.lostDrums);
  w.key("zeroVolume").number(r.lostZeroVolume).key("range").number(r.lostRange);
  // The total is passed on as the report gives it, not summed from the counts above.
  w.key("total").number(r.lostTotal);
  w.end();
}

void xmJson(JsonWriter& w, const ConversionReport& r) {
  w.beginObject();
  w.key("channels").number(r.channels).key("length").number(r.length);
  w.key("patterns").number(r.patterns).key("instruments").number(r.instruments);
  w.key("notes").number(r.notes);
  // key() hands back the writer, so lostJson writes its object as the value of "lost".
  lostJson(w.key("lost"), r);
  w.key("undefinedPrograms").beginArray();
  for (const UndefinedProgram& p : r.undefinedPrograms) {
    w.beginObject().key("program").number(p.program).key("name").text(p.name).end();
  }
  w.end();
  w.key("drumKit").boolean(r.hasDrumKit);
  w.key("unusedDrums").beginArray();
  // The list is written even when drumKit is false, where the text form says "not used" instead,
  // so a reader has to take both members together.
  for (int s : r.unusedDrums) w.number(s);
  w.end();
  w.end();
}

void errorJson(JsonWriter& w, const ReportEntry& e) {
  // A skipped entry is ok too and so gets null here, not an error object.
  if (e.ok) {
    w.null();
    return;
  }
  w.beginObject();
  w.key("title").text(e.errorTitle).key("message").text(e.errorMessage);
  w.key("file").path(e.errorFile).key("reason").text(e.errorReason);
  w.key("hint").text(e.errorHint);
  w.end();
}
}  // namespace

std::string reportJson(const ReportEntry& e) {
  JsonWriter w;
  w.beginObject();
  w.key("version").number(kReportJsonVersion).key("file").path(e.file);
  w.key("output");
  if (e.output) {
    w.path(*e.output);
  } else {
    w.null();
  }
  w.key("ok").boolean(e.ok).key("skipped").boolean(e.skipped);
  errorJson(w.key("error"), e);
  w.key("midi");
  if (e.facts) {
    midiJson(w, e.facts->midi);
  } else {
    w.null();
  }
  w.key("xm");
  if (e.facts) {
    xmJson(w, *e.facts);
  } else {
    w.null();
  }
  // Unlike "midi" and "xm", this member is left out when there is nothing to tell, as "extensions"
  // is.
  if (e.facts && e.game) gameMusicJson(w.key("gameMusic"), *e.game);
  extensionsJson(w, e.extensions);
  hintJson(w, e.hints, e.warning);
  w.end();
  return w.json();
}

std::string summaryText(const BatchSummary& s) {
  std::string text = number(s.files) + (s.files == 1 ? " file: " : " files: ") +
                     number(s.converted) + " converted";
  if (s.skipped > 0) text += ", " + number(s.skipped) + " skipped";
  text += ", " + number(s.failed) + " failed";
  // With 273 files and 268 done this adds ", 5 not done". The comparison also keeps the unsigned
  // subtraction from wrapping.
  if (s.done() < s.files) text += ", " + number(s.files - s.done()) + " not done";
  return text;
}

std::string summaryJson(const BatchSummary& s) {
  JsonWriter w;
  w.beginObject().key("version").number(kReportJsonVersion).key("summary").beginObject();
  w.key("files").number(s.files).key("converted").number(s.converted);
  w.key("skipped").number(s.skipped).key("failed").number(s.failed);
  // Two objects are open here, the summary and the one around it, so both need an end.
  w.end().end();
  return w.json();
}
