/*
 * Turns the command line into a CliOptions record and lays that record over the settings.
 * parseCommandLine declares the options, tidies and pre-checks the arguments, lets CLI11 parse
 * them, settles the on/off switches, checks options against each other and finally converts the
 * texts. Values are checked during the parse by the same kind of parse function that converts them
 * afterwards, so the conversion relies on the parse having succeeded. An option that was not given
 * stays unset, and applyOptions and applyExtensionOptions then leave the setting as it was.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "cli/help_format.h"
#include "cli/std_streams.h"
#include "platform/error_text.h"
#include "platform/path.h"
#include "xm/xm_records.h"

namespace {
// The whole text as a decimal number within lo..hi.
std::optional<int> parseNumber(std::string_view text, int lo, int hi) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, so "12x" leaves p short of end and
  // is refused. A number too large for int is reported in ec. It takes no leading space or plus
  // sign; a minus is read, and the range then decides.
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end || value < lo || value > hi) {
    return std::nullopt;
  }
  return value;
}

std::optional<int16_t> parseChannels(std::string_view text) {
  // Only the word gives 0, the code for automatic: a typed "0" is below the range and an odd
  // number such as "7" is refused.
  if (text == "auto") return 0;
  std::optional<int> n = parseNumber(text, 2, kMaxXmChannels);
  if (!n || *n % 2 != 0) return std::nullopt;
  return static_cast<int16_t>(*n);
}

std::optional<int16_t> parseDrumChannel(std::string_view text) {
  // 0 stands for no drum channel, so it cannot collide with the channels, which count from 1.
  if (text == "none") return 0;
  std::optional<int> n = parseNumber(text, 1, kMidiChannels);
  if (!n) return std::nullopt;
  return static_cast<int16_t>(*n);
}

// A CLI11 check: `problem` says what is wrong with a value (empty: nothing), and the error
// adds what the option takes. CLI11 puts the option's name in front.
template <typename Problem>
CLI::Validator checked(Problem problem, std::string takes) {
  // CLI11 takes an empty answer as valid and any other text as the error. The captures are copies
  // because the validator runs during the parse, long after this call has returned.
  return CLI::Validator(
      [problem, takes](std::string& value) {
        std::string wrong = problem(value);
        return wrong.empty() ? wrong : wrong + "; it takes " + takes;
      },
      "");
}

// The same from a parse function: a value it does not accept is not valid.
template <typename Parse>
CLI::Validator checkWith(Parse parse, std::string takes) {
  return checked(
      [parse](const std::string& value) {
        // Only whether parse accepts the text counts here, so it may return an optional or a bool.
        // The parsed value is dropped; takeTexts parses the text again.
        return parse(value) ? std::string() : "'" + value + "' is not valid";
      },
      std::move(takes));
}

// One of a few words.
CLI::Validator oneOf(std::vector<std::string> words) {
  std::string takes;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Puts " or " before the last word and commas before the others: text, json and none become
    // "text, json or none".
    takes += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  }
  return checkWith([words](const std::string& v) {
    return std::find(words.begin(), words.end(), v) != words.end();
  }, takes);
}

// The limit counts bytes, not characters, and the longest path accepted is one byte short of
// kPathChars, as kPathTakes tells the user.
bool fitsField(const std::string& path) { return !path.empty() && path.size() < kPathChars; }
const std::string kPathTakes = "a path of 1 to " + std::to_string(kPathChars - 1) + " bytes";

// A file to read settings from: a regular file (not a device, FIFO or folder, which would
// block or read as garbage). The answer is why not, or empty.
std::string whyNotRegularFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "'" + path + "': " + errorText(errno);
  if (!S_ISREG(st.st_mode)) return "'" + path + "': not a regular file";
  return std::string();
}

std::string whyNotFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "'" + path + "': " + errorText(errno);
  // stat succeeded here, so errno says nothing about this case and the error code is named
  // directly.
  if (!S_ISDIR(st.st_mode)) return "'" + path + "': " + errorText(ENOTDIR);
  return std::string();
}
}  // namespace

std::optional<int16_t> parseQuantize(std::string_view text) {
  for (int16_t code = 0; code < 4; ++code) {
    // Compares with the texts quantizeValue gives, so both directions share one table: "16" is
    // code 2. The loop bound must match the number of entries there.
    if (text == quantizeValue(code)) return code;
  }
  return std::nullopt;
}

const char* quantizeValue(int16_t code) {
  static const char* const values[] = {"64", "32", "16", "8"};
  // A code outside the table gives "?" rather than a read past its end.
  return code >= 0 && code < 4 ? values[code] : "?";
}

std::optional<uint32_t> parseChannelList(std::string_view text) {
  uint32_t mask = 0;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    std::size_t dash = item.find('-');
    // Without a comma or dash, substr with npos takes the whole rest, so a single number is its
    // own lower and upper end. An empty item, as in "1,,3" or after a trailing comma, fails in
    // parseNumber and makes the whole list not valid.
    std::optional<int> lo = parseNumber(item.substr(0, dash), 1, kMaxXmChannels);
    std::optional<int> hi = dash == std::string_view::npos
                                ? lo
                                : parseNumber(item.substr(dash + 1), 1, kMaxXmChannels);
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    // Channel e is bit e - 1: "1-8,12" sets bits 0 to 7 and bit 11, which is 0x8FF. Overlapping
    // ranges do no harm since bits are only added. The 1 is unsigned because channel 32 needs the
    // top bit.
    for (int e = *lo; e <= *hi; ++e) mask |= 1u << (e - 1);
    if (comma == std::string_view::npos) return mask;
    text.remove_prefix(comma + 1);
  }
}

std::optional<std::pair<int, uint32_t>> parseAllow(std::string_view text) {
  // Splits at the first '='; a second one would end up in the list and be refused there. "10=1-4"
  // gives channel 10 and mask 0xF.
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::optional<int> channel = parseNumber(text.substr(0, eq), 1, kMidiChannels);
  std::optional<uint32_t> mask = parseChannelList(text.substr(eq + 1));
  if (!channel || !mask) return std::nullopt;
  return std::make_pair(*channel, *mask);
}

namespace {
void applySwitch(const Switch& value, int16_t& flag) {
  if (value) flag = *value ? 1 : 0;
}

void applyBit(const Switch& value, int16_t& bits, int16_t bit) {
  // Changes this one bit and keeps the others, since optimization holds two settings: with bits 3,
  // switching off bit 2 leaves 1.
  if (value) bits = static_cast<int16_t>(*value ? bits | bit : bits & ~bit);
}
}  // namespace

void applyOptions(const CliOptions& o, ConvSettings& s) {
  if (o.quantize) s.quantize = *o.quantize;
  if (o.roundDown) s.roundDown = *o.roundDown;
  if (o.channels) s.channels = *o.channels;
  applySwitch(o.pan, s.pan);
  applySwitch(o.volume, s.volume);
  applySwitch(o.expression, s.expression);
  applySwitch(o.pitch, s.pitch);
  applySwitch(o.modulation, s.modulation);
  applySwitch(o.tempo, s.tempo);
  applyBit(o.sharedPatterns, s.optimization, 1);
  applyBit(o.dropUnusedDrums, s.optimization, 2);
  if (o.drumChan) s.drumChan = *o.drumChan;
  if (o.drumXi) setField(s.drumInst, *o.drumXi);
  // parseAllow keeps channels in 1 to 16, which makes the index 0 to 15. The mask replaces the
  // earlier one and is not merged, so after 1=1-2 and then 1=5 channel 1 may use only XM channel
  // 5.
  for (const auto& [channel, mask] : o.allow) s.cflags[channel - 1] = mask;
}

CLI::Option* SwitchTable::add(CLI::App& app, const std::string& names, Switch& value,
                              const std::string& help) {
  std::string flags = names;
  // "--pan" becomes "--pan,!--no-pan"; CLI11 reads the '!' as a name that sets the flag to false.
  // Names that already hold a comma are a complete pair and stay as they are.
  if (flags.find(',') == std::string::npos) flags += ",!--no-" + flags.substr(2);
  CLI::Option* option = app.add_flag(flags)->description(help)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The table keeps the address of the value, so the variable must outlive the call of take.
  switches_.emplace_back(option, &value);
  return option;
}

CLI::Option* SwitchTable::addOffForm(CLI::App& app, CLI::Option* on, Switch& value,
                                     const std::string& help) {
  // An option with a value cannot share a flag's negated name, so the off form is an option of its
  // own, and the pair is remembered for take to settle which came last.
  CLI::Option* off = app.add_flag("--no-" + on->get_name().substr(2), help);
  offForms_.push_back({on, off, &value});
  return off;
}

void SwitchTable::take(const CLI::App& app) const {
  for (const auto& [option, value] : switches_) {
    // A value whose switch was not given is left alone, which keeps "not given" distinct from
    // "off".
    if (option->count() > 0) *value = option->as<bool>();
  }
  // The parse order holds each option once for every time it was given.
  const std::vector<CLI::Option*>& order = app.parse_order();
  for (const Pair& p : offForms_) {
    // Searching from the end finds whichever form was given last: a valued option followed by its
    // --no- form ends as off, the reverse order as on. When neither is found the value stays
    // unset.
    auto last = std::find_if(order.rbegin(), order.rend(),
                             [&p](const CLI::Option* o) { return o == p.on || o == p.off; });
    if (last != order.rend()) *p.value = *last == p.on;
  }
}

std::vector<std::string> spreadAllowValues(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool afterAllow = false;
  for (const std::string& a : args) {
    // A value is recognised by a leading digit and an '=', and only directly after --allow or
    // another such value. A file name like song.mid ends the run, so later arguments are not taken
    // for values.
    bool value = afterAllow && !a.empty() && a[0] >= '0' && a[0] <= '9' &&
                 a.find('=') != std::string::npos;
    // The first value already has its --allow in front; later ones get one. Thus "--allow 1=1-2
    // 2=3" becomes "--allow 1=1-2 --allow 2=3". out is not empty here, as afterAllow is set only
    // after an argument was pushed.
    if (value && out.back() != "--allow") out.push_back("--allow");
    out.push_back(a);
    // Everything after "--" is a file name, even one that looks like 1=a.mid.
    if (a == "--") afterAllow = false;
    else if (a == "--allow" || a.rfind("--allow=", 0) == 0) afterAllow = true;
    else if (!value) afterAllow = false;
  }
  return out;
}

void applyExtensionOptions(const CliOptions& o, Extensions& x) {
  // Done first so that a single flag wins over --musical wherever the two stand on the command
  // line.
  if (o.musical) setMusical(x);
  for (int i = 0; i < kExtensionCount; ++i) {
    if (o.extensions[i]) x.set(static_cast<Ext>(i), *o.extensions[i]);
  }
}

namespace {
// The option values as typed, checked by CLI11 and turned into settings after the parse.
struct OptionTexts {
  // An empty text means the option was not given. report and progress start with their default
  // words instead, so takeTexts needs no such test for them.
  std::string quantize, round, channels, drumChan, drumXi;
  std::vector<std::string> allow;
  std::string report = "text", progress = "auto", jobs;
  Switch clobber;
  std::array<Switch, kExtensionCount> extensionGiven;        // which form of each came last
  std::array<std::string, kExtensionCount> extensionValues;  // of the extensions taking one
};

// Per extension --NAME (with its value where it takes one) and --no-NAME, in the switch table
// like every on/off setting; the table of extensions gives the names and help lines.
void addExtensionOptions(CLI::App& app, CliOptions& o, OptionTexts& t, SwitchTable& sw) {
  constexpr const char* kExtensionGroup =
      "Extensions (off unless TOLVAN.INI or a flag turns them on)";
  app.add_flag("--musical", o.musical,
               "every extension below but --output-rate; single flags still count")
      ->group(kExtensionGroup);
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    std::string name = std::string("--") + info.flag;
    // An extension without a value is an ordinary switch with both forms. One with a value becomes
    // an option plus a separate off form, and extensionGiven records which came last in either
    // case.
    if (!info.value) {
      sw.add(app, name, t.extensionGiven[i], info.help)->group(kExtensionGroup);
      continue;
    }
    auto accepts = [&info](std::string_view text) {
      // The wide range only bounds the number; info.accepts then applies the extension's own
      // limits. takeTexts parses with the same range, so a text accepted here also gives a number
      // there.
      std::optional<int> v = parseNumber(text, 1, 1 << 30);
      return v && info.accepts(*v);
    };
    CLI::Option* on = app.add_option(name, t.extensionValues[i], info.help)
                          ->type_name(info.value)
                          ->check(checkWith(accepts, info.takes))
                          ->group(kExtensionGroup);
    sw.addOffForm(app, on, t.extensionGiven[i], "turn " + name + " off")->group(kExtensionGroup);
  }
}

void addSwitches(CLI::App& app, CliOptions& o, SwitchTable& sw) {
  sw.add(app, "--pan", o.pan, "carry pan events (--no-pan: leave them out)");
  sw.add(app, "--volume", o.volume, "carry main volume events");
  sw.add(app, "--expression", o.expression, "carry expression events");
  sw.add(app, "--pitch", o.pitch, "carry pitch-wheel events");
  sw.add(app, "--modulation", o.modulation, "carry modulation events");
  sw.add(app, "--tempo", o.tempo,
         "carry tempo changes (with --no-tempo the first still sets the start tempo)");
  sw.add(app, "--shared-patterns", o.sharedPatterns,
         "store identical patterns once (--no-shared-patterns: each time)");
  // The off form is named in full because it does not follow the --no-NAME pattern that add would
  // supply.
  sw.add(app, "--drop-unused-drums,!--keep-unused-drums", o.dropUnusedDrums,
         "leave out drum samples no note plays, or keep them");
}

void addSettingOptions(CLI::App& app, CliOptions& o, OptionTexts& t, SwitchTable& sw) {
  app.add_option("-q,--quantize", t.quantize, "one row is 1/64, 1/32, 1/16 or 1/8 of a whole note")
      ->type_name("64|32|16|8")->check(checkWith(parseQuantize, "64, 32, 16 or 8"));
  app.add_option("--round", t.round, "round event times to the nearest row or down")
      ->type_name("nearest|down")->check(oneOf({"nearest", "down"}));
  app.add_option("-c,--channels", t.channels, "XM channels: auto, or N even from 2 to 32")
      ->type_name("auto|N")->check(checkWith(parseChannels, "auto or an even number from 2 to 32"));
  addSwitches(app, o, sw);
  app.add_option("--drum-channel", t.drumChan, "MIDI channel of the drums, or none")
      ->type_name("N|none")->check(checkWith(parseDrumChannel, "a MIDI channel from 1 to 16, or none"));
  app.add_option("--drum-xi", t.drumXi, "XI file of the drum kit")->type_name("FILE")
      ->check(checkWith(fitsField, kPathTakes));
  // Each --allow takes exactly one value, so CLI11 does not swallow the MIDI files behind it. The
  // values that follow without the option get their own --allow from spreadAllowValues before the
  // parse.
  app.add_option("--allow", t.allow,
                 "XM channels (1-32, ranges like 1-8,12) that MIDI channel CH may use; takes "
                 "every CH=LIST that follows, or repeat the option")
      ->type_name("CH=LIST")->allow_extra_args(false)
      ->check(checkWith(parseAllow, "CH=LIST: a MIDI channel from 1 to 16, = and XM channels from 1 to 32 such as 1-8,12"));
}

void addOutputOptions(CLI::App& app, CliOptions& o, OptionTexts& t, SwitchTable& sw) {
  app.add_option("-o,--output", o.output,
                 "XM file to write, - for standard output (only with one MIDIFILE)")
      ->type_name("FILE")->check(checkWith(fitsField, kPathTakes));
  app.add_option("--output-dir", o.outputDir, "folder the modules are written to")
      ->type_name("DIR")->check(checked(whyNotFolder, "an existing folder"));
  // t.clobber stays unset when neither form is given. parseCommandLine needs that third state,
  // because replacing modules by default is not the same as --force.
  sw.add(app, "--force,!--no-clobber", t.clobber,
         "replace existing modules (the default; --force also writes -o - to a terminal), "
         "or keep them and report them as skipped");
  app.add_flag("-n,--dry-run", o.dryRun,
               "convert and report, write nothing (every XI file is still opened and checked)");
}

// Turns the checked option texts into settings values.
void takeTexts(const CLI::App& app, const OptionTexts& t, CliOptions& o) {
  if (!t.quantize.empty()) o.quantize = parseQuantize(t.quantize);
  if (!t.round.empty()) o.roundDown = static_cast<int16_t>(t.round == "down" ? 1 : 0);
  if (!t.channels.empty()) o.channels = parseChannels(t.channels);
  if (!t.drumChan.empty()) o.drumChan = parseDrumChannel(t.drumChan);
  if (app.count("--drum-xi") > 0) o.drumXi = t.drumXi;
  // The dereference relies on the check during the parse, which has already refused every text
  // parseAllow does not accept.
  for (const std::string& a : t.allow) o.allow.push_back(*parseAllow(a));
  for (int i = 0; i < kExtensionCount; ++i) {
    // Skipping leaves the entry unset, so the settings file's value or --musical still decides.
    if (!t.extensionGiven[i]) continue;
    bool valued = extensionInfo(static_cast<Ext>(i)).value != nullptr;
    // The off form counts even when a value was typed earlier: the text remains in extensionValues
    // but 0 is stored. Otherwise a valued extension stores its number and a plain one stores 1.
    o.extensions[i] = !*t.extensionGiven[i] ? 0
                      : valued              ? *parseNumber(t.extensionValues[i], 1, 1 << 30)
                                            : 1;
  }
  if (!t.jobs.empty()) o.jobs = static_cast<unsigned>(*parseNumber(t.jobs, 1, 256));
  o.report = t.report == "json" ? ReportForm::Json
             : t.report == "none" ? ReportForm::None
                                  : ReportForm::Text;
  o.progress = t.progress == "always" ? ProgressMode::Always
               : t.progress == "never" ? ProgressMode::Never
                                       : ProgressMode::Auto;
  // Comes after the report and progress choices so that --quiet overrides both, as in "--quiet
  // --report json".
  if (o.quiet) {
    o.report = ReportForm::None;
    o.progress = ProgressMode::Never;
  }
}

// The option of a command-line argument "--NAME=..." or "-N=...", and the name as written.
const CLI::Option* optionBefore(const CLI::App& app, const std::string& a, std::string& name) {
  std::size_t eq = a.find('=');
  bool isLong = a.rfind("--", 0) == 0 && eq != std::string::npos;
  // A short option counts only when '=' is its third character: "-q=16" is split into -q and 16,
  // while "-oa=b" is not, because its '=' belongs to the value.
  bool isShort = !isLong && a.size() >= 3 && a[0] == '-' && a[1] != '-' && eq == 2;
  if (!isLong && !isShort) return nullptr;
  name = a.substr(0, eq);
  for (const CLI::Option* opt : app.get_options()) {
    const std::vector<std::string>& names = isLong ? opt->get_lnames() : opt->get_snames();
    // CLI11 keeps the names without their dashes, so one or two are cut off before comparing.
    std::string bare = name.substr(isLong ? 2 : 1);
    if (std::find(names.begin(), names.end(), bare) != names.end()) return opt;
  }
  return nullptr;
}

// "OPTION: what is wrong; it takes ..." for a switch given a value, or nothing. CLI11 would
// take "--pan=x" as a value to convert (and fail outside the parse), "--no-output-rate=x" as
// nothing at all and "-h=x" as -h; a switch takes no value in any form.
std::optional<std::string> valueGivenToSwitch(const CLI::App& app,
                                              const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // Arguments after "--" are file names and may well look like "--pan=x".
    if (a == "--") break;
    std::string name;
    const CLI::Option* opt = optionBefore(app, a, name);
    // An option that expects no values is a switch. "--pan=x" gives "--pan: 'x' is not valid; it
    // takes no value".
    if (opt && opt->get_expected_max() == 0) {
      return name + ": '" + a.substr(name.size() + 1) + "' is not valid; it takes no value";
    }
  }
  return std::nullopt;
}

// "--NAME=" as "--NAME" and an empty value, which CLI11 would otherwise not see.
void splitEmptyValues(const CLI::App& app, std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    std::string name;
    if (args[i].back() != '=' || args[i].rfind("--", 0) != 0 || !optionBefore(app, args[i], name)) {
      continue;
    }
    args[i] = name;
    // "--output=" becomes the two arguments "--output" and "", so the option's check sees the
    // empty value and refuses it. The extra step of i then passes over the inserted empty
    // argument, which has no last character to test.
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string());
    ++i;
  }
}

// The long name and what it takes of the value option that the last argument names, when that
// argument has no value after it ("-q" at the end of the line).
std::optional<std::string> valueMissing(const CLI::App& app, const std::vector<std::string>& args) {
  // With "--" on the line, the last argument is that mark or a file name and cannot be an option
  // lacking its value.
  if (args.empty() || std::find(args.begin(), args.end(), "--") != args.end()) return std::nullopt;
  const std::string& a = args.back();
  // A lone "-" is standard input, and an argument with '=' brings its value along.
  if (a.size() < 2 || a[0] != '-' || a.find('=') != std::string::npos) return std::nullopt;
  for (const CLI::Option* opt : app.get_options()) {
    // Switches need no value, and the MIDIFILE positional has no option name to match.
    if (opt->get_expected_max() == 0 || !opt->nonpositional()) continue;
    if (!opt->check_name(a)) continue;
    return opt->get_name() + ": a value is missing; it takes " + opt->get_type_name();
  }
  return std::nullopt;
}

// CLI11's own errors in the one form: "OPTION: what is wrong; ...". Its checks of values come
// from checked() and already read so; the others are named here.
std::string usageText(const CLI::ParseError& e) {
  std::string what = e.what();
  const std::string extra = "The following argument was not expected: ";
  const std::string extras = "The following arguments were not expected: ";
  for (const std::string& lead : {extra, extras}) {
    if (what.rfind(lead, 0) != 0) continue;
    std::string arg = what.substr(lead.size());
    // CLI11 lists all the unexpected arguments separated by spaces; only the first one listed is
    // named in the message.
    arg = arg.substr(0, arg.find(' '));
    return arg + ": unknown option; 'tolvan-convert --help' lists the options";
  }
  return what;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "tolvan-convert: %s\nTry 'tolvan-convert --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}
}  // namespace

namespace {
void addModeOptions(CLI::App& app, CliOptions& o) {
  // Makes a callback that stores the mode in o. The number CLI11 passes is not needed, as the
  // callback's own m says which mode was asked for.
  auto mode = [&o](CliMode m) { return [&o, m](std::int64_t) { o.mode = m; }; };
  app.add_flag("--info", mode(CliMode::Info),
               "show what each MIDIFILE holds (programs, drum keys, notes); converts nothing");
  app.add_flag("--check-patches", mode(CliMode::CheckPatches),
               "check every XI file of the patch file; with MIDIFILEs, the programs they use "
               "that it leaves unmapped");
}

void addRunOptions(CLI::App& app, CliOptions& o, OptionTexts& t) {
  app.add_flag("-v,--verbose", o.verbose,
               "tell which settings and patch files were used (and where they were looked for) "
               "and the settings in force, extensions included");
  app.add_flag("--quiet", o.quiet,
               "print only the messages of failures: no report, progress or summary");
  app.add_option("-j,--jobs", t.jobs, "convert N files at a time (default: one per processor, at most 10)")
      ->type_name("N")->check(checkWith([](std::string_view v) { return parseNumber(v, 1, 256); },
                                        "a number from 1 to 256"));
  app.add_option("--report", t.report, "report on standard output")
      ->type_name("text|json|none")->check(oneOf({"text", "json", "none"}));
  app.add_option("--progress", t.progress, "progress bar on standard error (auto: on a terminal)")
      ->type_name("auto|always|never")->check(oneOf({"auto", "always", "never"}));
}

// The checks between options that CLI11 cannot express.
std::optional<std::string> crossCheck(const CliOptions& o) {
  // --check-patches has work to do without MIDI files, since it checks the patch table itself.
  if (o.files.empty() && o.mode != CliMode::CheckPatches) {
    return "MIDIFILE: none is given; it takes one or more MIDI files (- reads standard input)";
  }
  // A trailing slash means a folder even when none exists there yet. The test for an empty output
  // comes first because back() needs at least one character.
  bool intoFolder = !o.output.empty() && (o.output.back() == '/' || isDirectory(o.output));
  if (!o.output.empty() && !intoFolder && o.files.size() != 1) {
    return "--output: a file for " + std::to_string(o.files.size()) +
           " MIDIFILEs; it takes a file for one MIDIFILE, or a folder";
  }
  if (!o.soundFont.empty() && !o.patchFile.empty()) {
    return "--soundfont and --patches cannot be used together";
  }
  if (!o.output.empty() && !o.outputDir.empty()) {
    return "--output-dir: given with --output; it takes the place of --output, not both";
  }
  for (const std::string& f : o.files) {
    // The loop matters only when modules are written under names taken from their inputs.
    // --output-dir is not an exception: it gives the folder but no name, so standard input and
    // pipes are still refused with it.
    if (!o.output.empty() || o.mode != CliMode::Convert || o.dryRun) break;
    if (f == "-") return "-: standard input has no name for its module; it takes --output FILE "
                         "or --output -";
    if (isPipe(f)) return f + ": a pipe has no name for its module; it takes --output FILE or "
                              "--output -";
  }
  return std::nullopt;
}

constexpr const char* kFooter =
    "Settings come from TOLVAN.INI and the patch file it names, as in the desktop program; "
    "options change them for this run only. TOLVAN.INI is looked for in the current folder, "
    "$XDG_CONFIG_HOME/tolvan (or ~/.config/tolvan), the home folder, beside the program and in "
    "PATH. Each on/off setting has both forms (--pan, --no-pan); the last one counts.\n"
    "Exit status: 0 every file converted (or skipped), 1 a file failed (\"tolvan-convert: FILE: "
    "MESSAGE\" on standard error), 2 a usage error.";
}  // namespace

std::optional<int> parseCommandLine(int argc, char** argv, CliOptions& o) {
  CLI::App app("Converts Standard MIDI Files (format 1) into XM modules.", "tolvan-convert");
  app.set_version_flag("-V,--version", std::string("tolvan-convert ") + TOLVAN_VERSION);
  app.footer(kFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  app.add_option("MIDIFILE", o.files, "MIDI files to convert (- reads standard input)");
  app.add_option("--settings", o.settingsFile, "settings file to read instead of TOLVAN.INI")
      ->type_name("FILE")->check(checked(whyNotRegularFile, "a settings file"));
  app.add_option("-p,--patches", o.patchFile, "patch file instead of the one the settings name")
      ->type_name("FILE")->check(checkWith(fitsField, kPathTakes));
  app.add_option("--soundfont", o.soundFont,
                 "convert with the set made from this SoundFont bank (built on first use into "
                 "the cache folder, then taken from there); -p BANK.sf2 does the same")
      ->type_name("BANK")->check(checked(whyNotRegularFile, "a SoundFont bank"));
  // CLI11 writes into t and the switch table points into it and o, so they must stay in place
  // until take and takeTexts have run.
  OptionTexts t;
  SwitchTable switches;
  addOutputOptions(app, o, t, switches);
  addSettingOptions(app, o, t, switches);
  addExtensionOptions(app, o, t, switches);
  addModeOptions(app, o);
  addRunOptions(app, o, t);
  // Skips the program name; with an argc of 0 the range is empty instead of starting past its end.
  std::vector<std::string> args = spreadAllowValues({argv + std::min(argc, 1), argv + argc});
  if (std::optional<std::string> wrong = valueGivenToSwitch(app, args)) return usageError(*wrong);
  if (std::optional<std::string> wrong = valueMissing(app, args)) return usageError(*wrong);
  // Must follow valueGivenToSwitch: "--pan=" is refused there, whereas splitting it first would
  // leave a plain --pan and a stray empty argument.
  splitEmptyValues(app, args);
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports help and version as exceptions with exit code 0; exit prints the text and
    // returns that code.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help or --version
    return usageError(usageText(e));
  }
  // Must run before the lines below, because it fills t.clobber and the extensionGiven entries
  // that takeTexts reads.
  switches.take(app);
  // --force gives noClobber false and force true, --no-clobber the opposite. With neither, both
  // end up false: modules are replaced, but force is not set.
  if (t.clobber) o.noClobber = !*t.clobber;
  o.force = t.clobber.value_or(false);
  // Can run before takeTexts because it reads only fields that the parse fills directly, such as
  // files, mode and output.
  if (std::optional<std::string> problem = crossCheck(o)) return usageError(*problem);
  takeTexts(app, t, o);
  return std::nullopt;
}
