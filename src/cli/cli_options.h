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

enum class ReportForm { Text, Json, None };
enum class ProgressMode { Auto, Always, Never };

struct CliOptions {
  std::vector<std::string> files;
  std::string output;        // -o: only with one MIDI file
  std::string settingsFile;  // empty: "TOLVAN.INI", found as the window finds it
  std::string patchFile;     // empty: the one the settings name
  std::optional<int16_t> quantize;   // code 0..3
  std::optional<int16_t> roundDown;
  std::optional<int16_t> channels;   // 0 (Auto) or even 2..32
  bool noPan = false, noVolume = false, noExpression = false, noPitch = false;
  bool noModulation = false, noTempo = false;
  bool noSharedPatterns = false, keepUnusedDrums = false;
  std::optional<int16_t> drumChan;   // 0 none, 1..16
  std::optional<std::string> drumXi;
  std::vector<std::pair<int, uint32_t>> allow;  // MIDI channel 1..16, mask of XM channels
  bool musical = false;  // every extension but the output-rate correction
  // Per extension, the value the command line gives it (0 off), over the settings file's.
  std::array<std::optional<int32_t>, kExtensionCount> extensions;
  bool dryRun = false;
  ReportForm report = ReportForm::Text;
  ProgressMode progress = ProgressMode::Auto;
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Parses the command line. Answers nothing when the run goes on with the options; otherwise the
// exit status, after printing help or the version (0) or a usage error and a hint (2).
std::optional<int> parseCommandLine(int argc, char** argv, CliOptions& o);

// XM channels "1-8,12" (1..32, ranges ascending) as a mask; nothing when not well formed.
std::optional<uint32_t> parseChannelList(std::string_view text);
// "CH=LIST": MIDI channel 1..16 and its XM channel mask.
std::optional<std::pair<int, uint32_t>> parseAllow(std::string_view text);

// Lays the options over the settings (the patch file is read before this).
void applyOptions(const CliOptions& o, ConvSettings& s);
// Lays --musical and then the extension flags over the settings file's extensions.
void applyExtensionOptions(const CliOptions& o, Extensions& x);
