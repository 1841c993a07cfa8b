#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>

#include "xm/xm_records.h"

namespace {
// The whole text as a decimal number within lo..hi.
std::optional<int> parseNumber(std::string_view text, int lo, int hi) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end || value < lo || value > hi) {
    return std::nullopt;
  }
  return value;
}

std::optional<int16_t> parseQuantize(std::string_view text) {
  if (text == "64") return 0;
  if (text == "32") return 1;
  if (text == "16") return 2;
  if (text == "8") return 3;
  return std::nullopt;
}

std::optional<int16_t> parseChannels(std::string_view text) {
  if (text == "auto") return 0;
  std::optional<int> n = parseNumber(text, 2, kMaxXmChannels);
  if (!n || *n % 2 != 0) return std::nullopt;
  return static_cast<int16_t>(*n);
}

std::optional<int16_t> parseDrumChannel(std::string_view text) {
  if (text == "none") return 0;
  std::optional<int> n = parseNumber(text, 1, kMidiChannels);
  if (!n) return std::nullopt;
  return static_cast<int16_t>(*n);
}

// A CLI11 check from a parse function and the error text shown when it fails.
template <typename Parse>
CLI::Validator checkWith(Parse parse, std::string what) {
  return CLI::Validator(
      [parse, what](std::string& value) {
        return parse(value) ? std::string() : "'" + value + "' is not " + what;
      },
      "");
}

// A check whose description stays out of the help text (the type name says it already).
CLI::Validator quiet(CLI::Validator v) { return v.description(""); }

bool fitsField(const std::string& path) { return path.size() < kPathChars; }
}  // namespace

std::optional<uint32_t> parseChannelList(std::string_view text) {
  uint32_t mask = 0;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    std::size_t dash = item.find('-');
    std::optional<int> lo = parseNumber(item.substr(0, dash), 1, kMaxXmChannels);
    std::optional<int> hi = dash == std::string_view::npos
                                ? lo
                                : parseNumber(item.substr(dash + 1), 1, kMaxXmChannels);
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    for (int e = *lo; e <= *hi; ++e) mask |= 1u << (e - 1);
    if (comma == std::string_view::npos) return mask;
    text.remove_prefix(comma + 1);
  }
}

std::optional<std::pair<int, uint32_t>> parseAllow(std::string_view text) {
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::optional<int> channel = parseNumber(text.substr(0, eq), 1, kMidiChannels);
  std::optional<uint32_t> mask = parseChannelList(text.substr(eq + 1));
  if (!channel || !mask) return std::nullopt;
  return std::make_pair(*channel, *mask);
}

void applyOptions(const CliOptions& o, ConvSettings& s) {
  if (o.quantize) s.quantize = *o.quantize;
  if (o.roundDown) s.roundDown = *o.roundDown;
  if (o.channels) s.channels = *o.channels;
  if (o.noPan) s.pan = 0;
  if (o.noVolume) s.volume = 0;
  if (o.noExpression) s.expression = 0;
  if (o.noPitch) s.pitch = 0;
  if (o.noModulation) s.modulation = 0;
  if (o.noTempo) s.tempo = 0;
  if (o.noSharedPatterns) s.optimization &= ~1;
  if (o.keepUnusedDrums) s.optimization &= ~2;
  if (o.drumChan) s.drumChan = *o.drumChan;
  if (o.drumXi) setField(s.drumInst, *o.drumXi);
  for (const auto& [channel, mask] : o.allow) s.cflags[channel - 1] = mask;
}

void applyExtensionOptions(const CliOptions& o, Extensions& x) {
  if (o.musical) setMusical(x);
  for (int i = 0; i < kExtensionCount; ++i) {
    if (o.extensions[i]) x.set(static_cast<Ext>(i), *o.extensions[i]);
  }
}

namespace {
// The option values as typed, checked by CLI11 and turned into settings after the parse.
struct OptionTexts {
  std::string quantize, round, channels, drumChan, drumXi;
  std::vector<std::string> allow;
  std::string report = "text", progress = "auto";
  std::array<std::string, kExtensionCount> extensionValues;  // of the extensions taking one
};

// Per extension --NAME (with its value where it takes one) and --no-NAME (left out of the help
// list, the group's caption names it; given both, --no-NAME wins); the table of extensions
// gives the names and help lines.
void addExtensionOptions(CLI::App& app, CliOptions& o, OptionTexts& t) {
  constexpr const char* kExtensionGroup =
      "Extensions (off unless TOLVAN.INI or a flag turns them on; --no-NAME turns NAME off)";
  app.add_flag("--musical", o.musical,
               "every extension below but --output-rate; single flags still count")
      ->group(kExtensionGroup);
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    std::string name = std::string("--") + info.flag;
    CLI::Option* on = nullptr;
    if (info.value) {
      auto accepts = [&info](std::string_view text) {
        std::optional<int> v = parseNumber(text, 1, 1 << 30);
        return v && info.accepts(*v);
      };
      on = app.add_option(name, t.extensionValues[i], info.help)->type_name(info.value)
               ->check(checkWith(accepts, "a value " + name + " takes"));
    } else {
      on = app.add_flag_callback(name, [&o, i] { o.extensions[i] = 1; }, info.help);
    }
    on->group(kExtensionGroup);
    app.add_flag_callback("--no-" + std::string(info.flag), [&o, i] { o.extensions[i] = 0; })
        ->group("");
  }
}

void addSettingOptions(CLI::App& app, CliOptions& o, OptionTexts& t) {
  app.add_option("-q,--quantize", t.quantize, "one row is 1/64, 1/32, 1/16 or 1/8 of a whole note")
      ->type_name("64|32|16|8")->check(checkWith(parseQuantize, "64, 32, 16 or 8"));
  app.add_option("--round", t.round, "round event times to the nearest row or down")
      ->type_name("nearest|down")->check(quiet(CLI::IsMember({"nearest", "down"})));
  app.add_option("-c,--channels", t.channels, "XM channels: auto, or N even from 2 to 32")
      ->type_name("auto|N")->check(checkWith(parseChannels, "auto or an even number 2 to 32"));
  app.add_flag("--no-pan", o.noPan, "leave out pan events");
  app.add_flag("--no-volume", o.noVolume, "leave out main volume events");
  app.add_flag("--no-expression", o.noExpression, "leave out expression events");
  app.add_flag("--no-pitch", o.noPitch, "leave out pitch-wheel events");
  app.add_flag("--no-modulation", o.noModulation, "leave out modulation events");
  app.add_flag("--no-tempo", o.noTempo,
               "leave out tempo changes (the first still sets the start tempo)");
  app.add_flag("--no-shared-patterns", o.noSharedPatterns, "store identical patterns each time");
  app.add_flag("--keep-unused-drums", o.keepUnusedDrums, "keep drum samples no note plays");
  app.add_option("--drum-channel", t.drumChan, "MIDI channel of the drums, or none")
      ->type_name("N|none")->check(checkWith(parseDrumChannel, "1 to 16 or none"));
  app.add_option("--drum-xi", t.drumXi, "XI file of the drum kit")->type_name("FILE")
      ->check(checkWith(fitsField, "a path that fits"));
  app.add_option("--allow", t.allow,
                 "XM channels (1-32, ranges like 1-8,12) that MIDI channel CH may use")
      ->type_name("CH=LIST")->allow_extra_args(false)
      ->check(checkWith(parseAllow, "CH=LIST with CH 1 to 16 and XM channels 1 to 32"));
}

// Turns the checked option texts into settings values.
void takeTexts(const CLI::App& app, const OptionTexts& t, CliOptions& o) {
  if (!t.quantize.empty()) o.quantize = parseQuantize(t.quantize);
  if (!t.round.empty()) o.roundDown = static_cast<int16_t>(t.round == "down" ? 1 : 0);
  if (!t.channels.empty()) o.channels = parseChannels(t.channels);
  if (!t.drumChan.empty()) o.drumChan = parseDrumChannel(t.drumChan);
  if (app.count("--drum-xi") > 0) o.drumXi = t.drumXi;
  for (const std::string& a : t.allow) o.allow.push_back(*parseAllow(a));
  for (int i = 0; i < kExtensionCount; ++i) {
    if (!t.extensionValues[i].empty()) o.extensions[i] = *parseNumber(t.extensionValues[i], 1,
                                                                         1 << 30);
  }
  o.report = t.report == "json" ? ReportForm::Json
             : t.report == "none" ? ReportForm::None
                                  : ReportForm::Text;
  o.progress = t.progress == "always" ? ProgressMode::Always
               : t.progress == "never" ? ProgressMode::Never
                                       : ProgressMode::Auto;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "tolvan-convert: %s\nTry 'tolvan-convert --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}
}  // namespace

std::optional<int> parseCommandLine(int argc, char** argv, CliOptions& o) {
  CLI::App app("Converts Standard MIDI Files (format 1) into XM modules.", "tolvan-convert");
  app.set_version_flag("-V,--version", std::string("tolvan-convert ") + TOLVAN_VERSION);
  app.footer("Settings come from TOLVAN.INI and the patch file it names, as in the desktop "
             "program;\noptions change them for this run only. Exit status: 0 every file "
             "converted,\n1 a file failed (\"TITLE: MESSAGE\" on standard error), 2 a usage "
             "error.");
  app.add_option("MIDIFILE", o.files, "MIDI files to convert")->required();
  app.add_option("-o,--output", o.output, "XM file to write (only with one MIDIFILE)")
      ->type_name("FILE");
  app.add_option("--settings", o.settingsFile, "settings file to read instead of TOLVAN.INI")
      ->type_name("FILE")->check(quiet(CLI::ExistingFile));
  app.add_option("-p,--patches", o.patchFile, "patch file instead of the one the settings name")
      ->type_name("FILE")->check(quiet(CLI::ExistingFile))
      ->check(checkWith(fitsField, "a path that fits"));
  OptionTexts t;
  addSettingOptions(app, o, t);
  addExtensionOptions(app, o, t);
  app.add_flag("-n,--dry-run", o.dryRun, "convert and report, write nothing");
  app.add_option("--report", t.report, "report on standard output")
      ->type_name("text|json|none")->check(quiet(CLI::IsMember({"text", "json", "none"})));
  app.add_option("--progress", t.progress, "progress bar on standard error (auto: on a terminal)")
      ->type_name("auto|always|never")->check(quiet(CLI::IsMember({"auto", "always", "never"})));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help or --version
    return usageError(e.what());
  }
  if (!o.output.empty() && o.files.size() != 1) {
    return usageError("--output needs exactly one MIDIFILE");
  }
  takeTexts(app, t, o);
  return std::nullopt;
}
