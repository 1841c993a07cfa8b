#include "cli/cli_info.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/cli_messages.h"
#include "core/gm_names.h"
#include "cli/report_printer.h"
#include "cli/std_streams.h"
#include "xm/xi_probe.h"
#include "cli/report_forms.h"
#include "run/conversion_run.h"
#include "midi/format1_image.h"
#include "midi/midi_file.h"
#include "midi/song_scan.h"
#include "run/game_music_report.h"
#include "storage/drum_parts_file.h"
#include "storage/settings_file.h"

namespace {
std::string num(uint64_t v) { return std::to_string(v); }

// A list with one value (or object) written by `form` for each item.
template <typename Items, typename Form>
void jsonList(JsonWriter& w, const Items& items, Form form) {
  w.beginArray();
  for (const auto& item : items) form(w, item);
  w.end();
}

void programJson(JsonWriter& w, int p) {
  w.beginObject().key("program").number(p).key("name").text(gmProgramName(p)).end();
}

std::string drumName(int key) {
  // A key without a name gives a null pointer, which must not reach std::string; the empty name
  // keeps the key in the list.
  const char* name = gmDrumName(key);
  return name ? name : "";
}

void keyJson(JsonWriter& w, int k) {
  w.beginObject().key("key").number(k).key("name").text(drumName(k)).end();
}

// Notes no instrument plays: those before the channel's first program change.
std::string beforeProgramText(uint32_t notes) {
  return num(notes) + (notes == 1 ? " note" : " notes") +
         " before any program change (lost: no instrument; --default-program plays them as "
         "program 0)";
}

void kitJson(JsonWriter& w, int program) {
  w.beginObject().key("program").number(program).key("name").text(drumKitName(program)).end();
}

double bpmOf(uint32_t microsPerQuarter) {
  return microsPerQuarter ? 60e6 / microsPerQuarter : 0.0;
}

std::string bpm(uint32_t microsPerQuarter) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", bpmOf(microsPerQuarter));
  return text;
}

void channelsJson(JsonWriter& w, const SongScan& s) {
  w.beginArray();
  for (int c = 0; c < 16; ++c) {
    const ChannelUse& u = s.channels[c];
    if (u.notes == 0) continue;
    w.beginObject().key("channel").number(c + 1).key("notes").number(u.notes);
    jsonList(w.key("programs"), u.programs, programJson);
    w.key("notesBeforeProgram").number(u.notesBeforeProgram);
    jsonList(w.key("drumKeys"), u.drumKeys, keyJson);
    jsonList(w.key("drumKits"), u.drumKits, kitJson);
    w.end();
  }
  w.end();
}

// Why a song cannot be read: the MIDI reader's message, the system's reason and what the
// command line could change (each may be empty but the message).
struct ReadFailure {
  std::string message;
  std::string reason;
  std::string hint;
};

// The error object of a song that cannot be read, as the conversion report gives it.
void errorJson(JsonWriter& w, const std::string& file, const ReadFailure& f) {
  w.beginObject().key("title").text(kFileErrorTitle).key("message").text(f.message);
  w.key("file").path(file).key("reason").text(f.reason).key("hint").text(f.hint);
  w.end();
}

// The members every object on a song begins with: version, file, ok and error.
void songHead(JsonWriter& w, const std::string& file, const ReadFailure* failure) {
  w.key("version").number(kReportJsonVersion).key("file").path(file);
  w.key("ok").boolean(!failure).key("error");
  if (failure) {
    errorJson(w, file, *failure);
  } else {
    w.null();
  }
}

std::string infoJson(const std::string& file, const SongScan& s) {
  JsonWriter w;
  w.beginObject();
  songHead(w, file, nullptr);
  w.key("format").number(s.format).key("tracks").number(s.tracks);
  w.key("division").number(s.division).key("ticks").number(s.lengthTicks);
  w.key("seconds").fixed(s.seconds, 3);
  jsonList(w.key("tempos"), s.tempos, [](JsonWriter& t, const TempoChange& c) {
    t.beginObject().key("tick").number(c.tick).key("bpm").fixed(bpmOf(c.microsPerQuarter), 2);
    t.end();
  });
  channelsJson(w.key("channels"), s);
  w.end();
  return w.json();
}

// A song that cannot be read has the same fields, each null.
std::string infoFailureJson(const std::string& file, const ReadFailure& failure) {
  JsonWriter w;
  w.beginObject();
  songHead(w, file, &failure);
  for (const char* key : {"format", "tracks", "division", "ticks", "seconds", "tempos",
                          "channels"}) {
    w.key(key).null();
  }
  w.end();
  return w.json();
}

template <typename Items, typename Form>
std::string textList(const Items& items, Form form) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + form(item);
  return text;
}

// printf into a string of whatever length the text takes.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
  int n = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

std::string infoText(const std::string& file, const SongScan& s) {
  std::string text = file + "\n" +
      formatted("  MIDI file      format %u, tracks %u, division %u\n", s.format, s.tracks,
                s.division) +
      formatted("  Length         %llu ticks, %d:%04.1f\n",
                static_cast<unsigned long long>(s.lengthTicks), static_cast<int>(s.seconds / 60),
                s.seconds - 60 * static_cast<int>(s.seconds / 60));
  text += "  Tempo          " + (s.tempos.empty() ? std::string("none (120 BPM)") : textList(
      s.tempos, [](const TempoChange& t) { return bpm(t.microsPerQuarter) + " BPM at tick " +
                                                  num(t.tick); })) + "\n";
  for (int c = 0; c < 16; ++c) {
    const ChannelUse& u = s.channels[c];
    if (u.notes == 0) continue;
    text += formatted("  Channel %-6d notes %lu", c + 1, static_cast<unsigned long>(u.notes));
    if (!u.programs.empty()) {
      text += ", programs " + textList(u.programs, [](int p) {
        return num(p) + " " + gmProgramName(p);
      });
    }
    if (u.notesBeforeProgram != 0) text += ", " + beforeProgramText(u.notesBeforeProgram);
    // The standard kit alone goes unsaid; once the song picks another, each kit is named.
    if (u.drumKits.size() > 1 || (u.drumKits.size() == 1 && *u.drumKits.begin() != 0)) {
      text += ", drum kits " + textList(u.drumKits, [](int k) {
        std::string name = drumKitName(k);
        return num(k) + (name.empty() ? "" : " " + name);
      });
    }
    if (!u.drumKeys.empty()) {
      text += ", drum keys " + textList(u.drumKeys, [](int k) {
        std::string name = drumName(k);
        return num(k) + (name.empty() ? "" : " " + name);
      });
    }
    text += "\n";
  }
  return text;
}

// Reads a song as a conversion would; the scan when the MIDI reader would accept it, else
// nothing after the message (and, in JSON, a failure object).
// Standard input ("-") is read into memory first, once.
std::optional<SongScan> readSong(const std::string& file, int drumChannel, const Extensions& x,
                                 ReadFailure& failure) {
  static std::optional<std::string> stdinPath;
  std::string path = file;
  if (file == "-") {
    if (!stdinPath) stdinPath = standardInputAsFile();
    path = stdinPath.value_or("");
  } else if (isPipe(file)) {
    path = pipeAsFile(file).value_or("");
  }
  std::optional<SongScan> scan = scanSong(path, drumChannel, x);
  if (scan) return scan;
  failure.message = midiErrorText();
  failure.reason = midiError() == kMidiCantOpen ? openFailureReason(path) : "";
  failure.hint = midiFailureHint(path, x, failure.message);
  printMessage(shownName(file), failure.message, failure.reason);
  if (!failure.hint.empty()) printMessage("", failure.hint);
  return std::nullopt;
}

// The extensions of the run: the settings file's, with the flags laid over them.
Extensions runExtensions(const CliOptions& o) {
  Extensions x;
  ReadExtensionSettings(x, o.settingsFile.empty() ? kSettingsFileName : o.settingsFile);
  applyExtensionOptions(o, x);
  return x;
}
}  // namespace

int runInfo(const CliOptions& o) {
  int drumChannel = o.drumChan ? *o.drumChan : 10;
  Extensions x = runExtensions(o);
  int status = kExitOk;
  bool first = true;
  for (const std::string& file : o.files) {
    ReadFailure failure;
    std::optional<SongScan> s = readSong(file, drumChannel, x, failure);
    if (!s) status = kExitFailed;
    if (o.report == ReportForm::Json) {
      std::printf("%s\n", s ? infoJson(file, *s).c_str() : infoFailureJson(file, failure).c_str());
    } else if (o.report == ReportForm::Text && s) {
      std::printf("%s%s", first ? "" : "\n", infoText(file, *s).c_str());
      first = false;
    }
  }
  return finishStandardOutput() ? status : kExitFailed;
}

namespace {
// The result for one table entry. An empty name is never probed, so usable and status both test
// the name before they look at the probe's code.
struct XiCheck {
  std::string xi;       // the XI file the table names; empty: none
  XiProbe probe;
  std::string reason;   // why it cannot be opened
  bool usable() const { return !xi.empty() && probe.code == 0; }
  const char* status() const {
    if (xi.empty()) return "none";
    return probe.code == 0 ? "ok" : probe.code == 2 ? "missing" : "invalid";
  }
};

XiCheck checkXi(std::string_view xi) {
  XiCheck c;
  c.xi = std::string(xi);
  if (c.xi.empty()) return c;
  c.probe = probeXi(c.xi);
  // Code 2 is the failure to open, the one case with a system reason; an invalid file keeps an
  // empty reason.
  if (c.probe.code == 2) c.reason = openFailureReason(c.xi);
  return c;
}

std::string checkText(const XiCheck& c) {
  if (c.xi.empty()) return "no XI file";
  std::string text = c.xi + "  ";
  if (c.probe.code == 2) return text + "can't be opened: " + c.reason;
  if (c.probe.code == 3) return text + "is not a valid XI instrument file";
  return text + "ok, " + num(c.probe.samples) + " samples, " + num(c.probe.sampleBytes) +
         " bytes of sample data";
}

// The members of an XI file's check, within the object of its table entry or kit.
void checkJson(JsonWriter& w, const XiCheck& c) {
  w.key("xi").path(c.xi).key("status").text(c.status()).key("reason").text(c.reason);
  w.key("samples").number(c.probe.samples).key("sampleBytes").number(c.probe.sampleBytes);
}

// The files of one kit of the drum bank beyond DrumInst: for kit 0 its further parts, for the
// others their one-file kit and its parts.
struct KitCheck {
  int program;
  std::vector<XiCheck> files;
};

struct SetCheck {
  std::vector<XiCheck> programs;
  XiCheck kit;
  std::vector<KitCheck> kits;
  bool broken = false;  // an XI file is named that a conversion could not use
};

std::vector<KitCheck> checkKits(const std::string& patchFile) {
  std::vector<KitCheck> kits;
  std::vector<std::string> parts = readDrumParts(patchFile);
  if (!parts.empty()) kits.push_back({0, {}});
  for (const std::string& part : parts) kits.back().files.push_back(checkXi(part));
  for (const DrumKitFiles& kit : readDrumKits(patchFile)) {
    KitCheck c{kit.program, {checkXi(kit.inst)}};
    for (const std::string& part : kit.parts) c.files.push_back(checkXi(part));
    kits.push_back(c);
  }
  return kits;
}

SetCheck checkSet(const ConvSettings& s) {
  SetCheck set;
  for (int p = 0; p < kPrograms; ++p) set.programs.push_back(checkXi(fieldText(s.inst[p])));
  set.kit = checkXi(fieldText(s.drumInst));
  set.kits = checkKits(std::string(fieldText(s.patchConfigFile)));
  for (const XiCheck& c : set.programs) set.broken |= !c.xi.empty() && !c.usable();
  set.broken |= !set.kit.xi.empty() && !set.kit.usable();
  for (const KitCheck& k : set.kits) {
    for (const XiCheck& c : k.files) set.broken |= !c.usable();
  }
  return set;
}

std::string kitLabel(int program) {
  std::string name = drumKitName(program);
  return num(program) + (name.empty() ? "" : " " + name);
}

void printSetText(const ConvSettings& s, const SetCheck& set) {
  std::printf("%s\n", std::string(fieldText(s.patchConfigFile)).c_str());
  for (int p = 0; p < kPrograms; ++p) {
    std::string name(fieldText(s.name[p]));
    std::printf("  %-4d %-29s %s\n", p, name.empty() ? "-" : name.c_str(),
                checkText(set.programs[p]).c_str());
  }
  std::string kit = "channel " + (s.drumChan ? num(s.drumChan) : std::string("none"));
  std::printf("  kit  %-29s %s\n", kit.c_str(), checkText(set.kit).c_str());
  for (const KitCheck& k : set.kits) {
    for (std::size_t i = 0; i < k.files.size(); ++i) {
      // Kit 0's files here are its parts 2..; another kit's first file is its one-file kit.
      std::size_t part = k.program == 0 ? i + 2 : i + 1;
      std::string label = kitLabel(k.program) + (part > 1 ? " part " + num(part) : "");
      std::printf("  kit  %-29s %s\n", label.c_str(), checkText(k.files[i]).c_str());
    }
  }
}

void printSetJson(const ConvSettings& s, const SetCheck& set) {
  JsonWriter w;
  w.beginObject().key("version").number(kReportJsonVersion);
  w.key("patchFile").path(std::string(fieldText(s.patchConfigFile)));
  w.key("programs").beginArray();
  for (int p = 0; p < kPrograms; ++p) {
    w.beginObject().key("program").number(p).key("name").text(std::string(fieldText(s.name[p])));
    checkJson(w, set.programs[p]);
    w.end();
  }
  w.end();
  w.key("drumKit").beginObject().key("channel").number(s.drumChan);
  checkJson(w, set.kit);
  w.end();
  w.key("drumKits").beginArray();
  for (const KitCheck& k : set.kits) {
    w.beginObject().key("program").number(k.program).key("files").beginArray();
    for (const XiCheck& c : k.files) {
      w.beginObject();
      checkJson(w, c);
      w.end();
    }
    w.end().end();
  }
  w.end().end();
  std::printf("%s\n", w.json().c_str());
}

std::string songCheckJson(const std::string& file, const ReadFailure* failure,
                          const std::set<int>& unmapped, bool kitMissing, uint32_t beforeProgram) {
  JsonWriter w;
  w.beginObject();
  songHead(w, file, failure);
  jsonList(w.key("unmapped"), unmapped, programJson);
  w.key("drumKitMissing").boolean(kitMissing).key("notesBeforeProgram").number(beforeProgram);
  w.end();
  return w.json();
}

// What a song would miss: the programs its notes use that the table maps to no usable XI file,
// and whether its drums find the kit.
void printSongCheck(const CliOptions& o, const std::string& file, const SongScan& song,
                    const ConvSettings& s, const SetCheck& set, const Extensions& x) {
  std::set<int> unmapped;
  bool drums = false;
  uint32_t beforeProgram = 0;
  for (const ChannelUse& u : song.channels) {
    for (int p : u.programs) {
      if (!set.programs[p].usable()) unmapped.insert(p);
    }
    drums |= !u.drumKeys.empty();
    beforeProgram += u.notesBeforeProgram;
  }
  // With the kit's further parts in play, a part that cannot be used fails the song's drums too.
  bool partsBroken = std::any_of(set.kits.begin(), set.kits.end(), [](const KitCheck& k) {
    return k.program == 0 && std::any_of(k.files.begin(), k.files.end(),
                                         [](const XiCheck& c) { return !c.usable(); });
  });
  bool kitMissing = drums && (!set.kit.usable() || (x.on(Ext::DrumParts) && partsBroken));
  if (o.report == ReportForm::Json) {
    std::printf("%s\n", songCheckJson(file, nullptr, unmapped, kitMissing, beforeProgram).c_str());
    return;
  }
  if (o.report == ReportForm::None) return;
  std::string list = textList(unmapped, [&s](int p) {
    std::string name(fieldText(s.name[p]));
    return num(p) + " " + (name.empty() ? gmProgramName(p) : name);
  });
  std::string lost = beforeProgram == 0 ? "" : "; " + beforeProgramText(beforeProgram);
  std::printf("%s: %s%s%s\n", file.c_str(),
              unmapped.empty() ? "every program it uses is mapped" : ("unmapped " + list).c_str(),
              kitMissing ? "; its drums have no usable kit" : "", lost.c_str());
}
}  // namespace

int runCheckPatches(const CliOptions& o, const ConvSettings& s, const Extensions& x) {
  SetCheck set = checkSet(s);
  if (o.report == ReportForm::Json) printSetJson(s, set);
  if (o.report == ReportForm::Text) printSetText(s, set);
  int status = set.broken ? kExitFailed : kExitOk;
  for (const std::string& file : o.files) {
    ReadFailure failure;
    std::optional<SongScan> song = readSong(file, s.drumChan, x, failure);
    if (!song) {
      status = kExitFailed;
      if (o.report == ReportForm::Json) {
        std::printf("%s\n", songCheckJson(file, &failure, {}, false, 0).c_str());
      }
      continue;
    }
    printSongCheck(o, file, *song, s, set, x);
  }
  return finishStandardOutput() ? status : kExitFailed;
}
