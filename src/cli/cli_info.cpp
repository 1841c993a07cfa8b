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
std::string field(const char* key, const std::string& value) {
  return std::string("\"") + key + "\":" + value;
}

std::string num(uint64_t v) { return std::to_string(v); }

template <typename Items, typename Form>
std::string jsonList(const Items& items, Form form) {
  std::string text = "[";
  for (const auto& item : items) text += (text.size() > 1 ? "," : "") + form(item);
  return text + "]";
}

std::string programJson(int p) {
  return "{" + field("program", num(p)) + "," + field("name", jsonString(gmProgramName(p))) + "}";
}

std::string drumName(int key) {
  const char* name = gmDrumName(key);
  return name ? name : "";
}

std::string keyJson(int k) {
  return "{" + field("key", num(k)) + "," + field("name", jsonString(drumName(k))) + "}";
}

// Notes no instrument plays: those before the channel's first program change.
std::string beforeProgramText(uint32_t notes) {
  return num(notes) + (notes == 1 ? " note" : " notes") +
         " before any program change (lost: no instrument; --default-program plays them as "
         "program 0)";
}

std::string kitJson(int program) {
  return "{" + field("program", num(program)) + "," +
         field("name", jsonString(drumKitName(program))) + "}";
}

std::string bpm(uint32_t microsPerQuarter) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", microsPerQuarter ? 60e6 / microsPerQuarter : 0.0);
  return text;
}

std::string channelsJson(const SongScan& s) {
  std::string channels = "[";
  for (int c = 0; c < 16; ++c) {
    const ChannelUse& u = s.channels[c];
    if (u.notes == 0) continue;
    channels += std::string(channels.size() > 1 ? "," : "") + "{" +
                field("channel", num(c + 1)) + "," + field("notes", num(u.notes)) + "," +
                field("programs", jsonList(u.programs, programJson)) + "," +
                field("notesBeforeProgram", num(u.notesBeforeProgram)) + "," +
                field("drumKeys", jsonList(u.drumKeys, keyJson)) + "," +
                field("drumKits", jsonList(u.drumKits, kitJson)) + "}";
  }
  return channels + "]";
}

std::string infoFieldsJson(const SongScan& s);

std::string infoJson(const std::string& file, const SongScan& s) {
  return "{" + field("version", "1") + "," + field("file", jsonPath(file)) + "," +
         field("ok", "true") + "," + field("error", "null") + "," + infoFieldsJson(s) + "}";
}

// A song that cannot be read has the same fields, each null.
std::string infoFailureJson(const std::string& file, const std::string& error) {
  std::string nulls;
  for (const char* key : {"format", "tracks", "division", "ticks", "seconds", "tempos",
                          "channels"}) {
    nulls += std::string(",") + field(key, "null");
  }
  return "{" + field("version", "1") + "," + field("file", jsonPath(file)) + "," +
         field("ok", "false") + "," + field("error", error) + nulls + "}";
}

std::string infoFieldsJson(const SongScan& s) {
  std::string channels = channelsJson(s);
  auto tempo = [](const TempoChange& t) {
    return "{" + field("tick", num(t.tick)) + "," + field("bpm", bpm(t.microsPerQuarter)) + "}";
  };
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", s.seconds);
  return field("format", num(s.format)) + "," + field("tracks", num(s.tracks)) + "," +
         field("division", num(s.division)) + "," + field("ticks", num(s.lengthTicks)) + "," +
         field("seconds", seconds) + "," + field("tempos", jsonList(s.tempos, tempo)) + "," +
         field("channels", channels);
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

// The error object of a song that cannot be read, as the conversion report gives it.
std::string errorJson(const std::string& file, const std::string& message,
                      const std::string& reason, const std::string& hint) {
  return "{" + field("title", jsonString(kFileErrorTitle)) + "," +
         field("message", jsonString(message)) + "," + field("file", jsonPath(file)) + "," +
         field("reason", jsonString(reason)) + "," + field("hint", jsonString(hint)) + "}";
}

// Reads a song as a conversion would; the scan when the MIDI reader would accept it, else
// nothing after the message (and, in JSON, a failure object).
// Standard input ("-") is read into memory first, once.
std::optional<SongScan> readSong(const std::string& file, int drumChannel, const Extensions& x,
                                 std::string& error) {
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
  std::string message = midiErrorText();
  std::string reason = midiError() == kMidiCantOpen ? openFailureReason(path) : "";
  std::string hint = midiFailureHint(path, x, message);
  printMessage(shownName(file), message, reason);
  if (!hint.empty()) printMessage("", hint);
  error = errorJson(file, message, reason, hint);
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
    std::string error;
    std::optional<SongScan> s = readSong(file, drumChannel, x, error);
    if (!s) status = kExitFailed;
    if (o.report == ReportForm::Json) {
      std::printf("%s\n", s ? infoJson(file, *s).c_str() : infoFailureJson(file, error).c_str());
    } else if (o.report == ReportForm::Text && s) {
      std::printf("%s%s", first ? "" : "\n", infoText(file, *s).c_str());
      first = false;
    }
  }
  return finishStandardOutput() ? status : kExitFailed;
}

namespace {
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

std::string checkJson(const XiCheck& c) {
  return field("xi", jsonPath(c.xi)) + "," + field("status", jsonString(c.status())) + "," +
         field("reason", jsonString(c.reason)) + "," + field("samples", num(c.probe.samples)) +
         "," + field("sampleBytes", num(c.probe.sampleBytes));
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
  std::string programs = "[";
  for (int p = 0; p < kPrograms; ++p) {
    programs += std::string(p ? "," : "") + "{" + field("program", num(p)) + "," +
                field("name", jsonString(std::string(fieldText(s.name[p])))) + "," +
                checkJson(set.programs[p]) + "}";
  }
  programs += "]";
  std::string kits = "[";
  for (const KitCheck& k : set.kits) {
    std::string files = "[";
    for (const XiCheck& c : k.files) files += (files.size() > 1 ? ",{" : "{") + checkJson(c) + "}";
    kits += std::string(kits.size() > 1 ? "," : "") + "{" + field("program", num(k.program)) +
            "," + field("files", files + "]") + "}";
  }
  kits += "]";
  std::printf("{%s,%s,%s,%s,%s}\n", field("version", "1").c_str(),
              field("patchFile", jsonPath(std::string(fieldText(s.patchConfigFile)))).c_str(),
              field("programs", programs).c_str(),
              field("drumKit", "{" + field("channel", num(s.drumChan)) + "," +
                                   checkJson(set.kit) + "}").c_str(),
              field("drumKits", kits).c_str());
}

std::string songCheckJson(const std::string& file, const std::string& error,
                          const std::string& unmapped, bool kitMissing, uint32_t beforeProgram) {
  return "{" + field("version", "1") + "," + field("file", jsonPath(file)) + "," +
         field("ok", error == "null" ? "true" : "false") + "," + field("error", error) + "," +
         field("unmapped", unmapped) + "," +
         field("drumKitMissing", kitMissing ? "true" : "false") + "," +
         field("notesBeforeProgram", num(beforeProgram)) + "}";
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
    std::printf("%s\n", songCheckJson(file, "null", jsonList(unmapped, programJson), kitMissing,
                                      beforeProgram).c_str());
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
    std::string error;
    std::optional<SongScan> song = readSong(file, s.drumChan, x, error);
    if (!song) {
      status = kExitFailed;
      if (o.report == ReportForm::Json) {
        std::printf("%s\n", songCheckJson(file, error, "[]", false, 0).c_str());
      }
      continue;
    }
    printSongCheck(o, file, *song, s, set, x);
  }
  return finishStandardOutput() ? status : kExitFailed;
}
