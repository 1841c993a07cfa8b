// The facts of a conversion report, taken once from the reader's and the converter's records,
// and their forms: the lines of the report dialog, a text block for a terminal, one JSON line.
// The window and the command line build their reports from these, so they always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"

struct UndefinedProgram {
  int program;       // 0..127
  std::string name;  // the patch table's display name, possibly empty
};

struct ConversionReport {
  MidiStats midi{};
  uint32_t channels = 0;  // XM channel count of the conversion
  uint32_t length = 0;
  uint32_t patterns = 0;
  uint32_t instruments = 0;
  uint32_t notes = 0;
  uint32_t lostChannels = 0;
  uint32_t lostNoInstrument = 0;
  uint32_t lostDrums = 0;
  uint32_t lostZeroVolume = 0;
  uint32_t lostRange = 0;
  uint64_t lostTotal = 0;  // the sum of the five, never wrapped
  std::vector<UndefinedProgram> undefinedPrograms;  // in the order the converter met them
  bool hasDrumKit = false;        // the module holds the drum kit instrument
  std::vector<int> unusedDrums;   // drum samples 1..15 no note played, ascending
};

ConversionReport makeConversionReport(const ConvSettings& settings, const MidiStats& midi,
                                      const ConvStats& conv);

// The report dialog's list: "Undefined Patches :", then "  none" or one "  %d : %s" per program.
std::vector<std::string> undefinedPatchLines(const ConversionReport& r);
// The unused drum samples as the dialog shows them: "not used" without a drum kit, "none" when
// every sample was played, else each number followed by one blank ("3 7 12 ").
std::string unusedDrumsText(const ConversionReport& r);

// One MIDI file of a batch: what happened to it and, when the conversion got that far, its
// report (a failed write still has one).
struct ReportEntry {
  std::string file;
  std::optional<std::string> output;  // the XM file written; none on a dry run or a failure
  bool ok = false;
  std::string errorTitle;             // when not ok
  std::string errorMessage;
  std::optional<ConversionReport> facts;
  bool skipped = false;               // ok, but an existing module was kept (no conversion)
  std::string errorFile = {};         // the file the failure concerns
  std::string errorReason = {};       // the system's reason, or empty
  std::string errorHint = {};         // what the command line could change, or empty
};

// The report laid out for a terminal: a few labelled lines, ending in a line break.
std::string reportText(const ReportEntry& e);
// The report as one JSON object on one line (no line break).
std::string reportJson(const ReportEntry& e);
// A JSON string literal of the text; bytes that are not UTF-8 are taken as Latin-1.
std::string jsonString(const std::string& text);
// A JSON string literal of a file name that gives the name back byte for byte: a byte that is
// not part of UTF-8 is written as the lone surrogate U+DC80..U+DCFF (the "surrogateescape" form:
// byte 0xE9 becomes "\udce9").
std::string jsonPath(const std::string& path);
// The version of the JSON objects of the reports (see doc/report-json.md).
constexpr int kReportJsonVersion = 1;
