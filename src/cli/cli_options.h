// The options of tolvan-convert: parsed with CLI11, checked, and laid over the settings record
// for one run (they are never stored).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/conv_settings.h"
#include "core/extensions.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

enum class ReportForm { Text, Json, None };
enum class ProgressMode { Auto, Always, Never };
enum class CliMode { Convert, Info, CheckPatches };

// An on/off setting as the command line gives it: nothing when neither form was given.
using Switch = std::optional<bool>;

struct CliOptions {
  CliMode mode = CliMode::Convert;
  std::vector<std::string> files;  // "-" is standard input
  std::string output;        // -o: only with one MIDI file; "-" is standard output
  std::string outputDir;     // --output-dir: modules go there under their own names
  bool noClobber = false;    // keep existing modules and report them as skipped
  bool force = false;        // --force given: also write a module to a terminal
  std::string settingsFile;  // empty: "TOLVAN.INI", found by the settings search
  std::string patchFile;     // empty: the one the settings name
  std::string soundFont;     // --soundfont: the set made from this bank (as -p BANK.sf2)
  std::optional<int16_t> quantize;   // code 0..3
  std::optional<int16_t> roundDown;
  std::optional<int16_t> channels;   // 0 (Auto) or even 2..32
  Switch pan, volume, expression, pitch, modulation, tempo;
  Switch sharedPatterns, dropUnusedDrums;
  std::optional<int16_t> drumChan;   // 0 none, 1..16
  std::optional<std::string> drumXi;
  std::vector<std::pair<int, uint32_t>> allow;  // MIDI channel 1..16, mask of XM channels
  bool musical = false;  // every extension but the output-rate correction
  // Per extension, the value the command line gives it (0 off), over the settings file's.
  std::array<std::optional<int32_t>, kExtensionCount> extensions;
  bool dryRun = false;
  bool verbose = false;
  bool quiet = false;  // only messages of failures: no report, progress or summary
  unsigned jobs = 0;  // 0: one per processor
  ReportForm report = ReportForm::Text;
  ProgressMode progress = ProgressMode::Auto;
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The on/off settings of a command line, each with both its forms: "--NAME" turns it on and
// "--no-NAME" off (names "--on,!--off" give other pairs); the last form given wins. An option
// that takes a value gets its off form the same way: on is then "the option was given last".
// Other options of a front end add theirs here too.
class SwitchTable {
public:
  CLI::Option* add(CLI::App& app, const std::string& names, Switch& value,
                   const std::string& help);
  // "--no-NAME" for the option "--NAME" that takes a value.
  CLI::Option* addOffForm(CLI::App& app, CLI::Option* on, Switch& value, const std::string& help);
  void take(const CLI::App& app) const;  // after the parse: sets each value that was given

private:
  struct Pair {
    CLI::Option* on;
    CLI::Option* off;
    Switch* value;
  };
  std::vector<std::pair<CLI::Option*, Switch*>> switches_;
  std::vector<Pair> offForms_;
};

// Parses the command line. Answers nothing when the run goes on with the options; otherwise the
// exit status, after printing help or the version (0) or a usage error and a hint (2).
std::optional<int> parseCommandLine(int argc, char** argv, CliOptions& o);

// The arguments with every value after "--allow" spelled as its own "--allow VALUE": the option
// takes each following argument of the form CH=LIST.
std::vector<std::string> spreadAllowValues(const std::vector<std::string>& args);

// XM channels "1-8,12" (1..32, ranges ascending) as a mask; nothing when not well formed.
std::optional<uint32_t> parseChannelList(std::string_view text);
// "CH=LIST": MIDI channel 1..16 and its XM channel mask.
std::optional<std::pair<int, uint32_t>> parseAllow(std::string_view text);
// The quantisation code (0..3) of a "64|32|16|8" value, and the value of a code.
std::optional<int16_t> parseQuantize(std::string_view text);
const char* quantizeValue(int16_t code);

// Lays the options over the settings (the patch file is read before this).
void applyOptions(const CliOptions& o, ConvSettings& s);
// Lays --musical and then the extension flags over the settings file's extensions.
void applyExtensionOptions(const CliOptions& o, Extensions& x);
