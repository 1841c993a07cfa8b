// The forms a conversion report takes on a terminal: a text block, or one JSON line per file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "core/extensions.h"
#include "run/conversion_report.h"
#include "run/game_music_report.h"
#include "run/song_hints.h"

// One MIDI file of a batch: what happened to it and, when the conversion got that far, its
// report (a failed write still has one).
struct ReportEntry {
  std::string file;
  std::optional<std::string> output;  // the XM file written; none on a dry run or a failure
  bool ok = false;
  std::string errorTitle;             // when not ok
  std::string errorMessage;
  std::optional<ConversionReport> facts;
  Extensions extensions;              // the extensions the run applied
  bool skipped = false;               // ok, but an existing module was kept (no conversion)
  std::string errorFile = {};         // the file the failure concerns
  std::string errorReason = {};       // the system's reason, or empty
  std::string errorHint = {};         // what the command line could change, or empty
  // The message as the line on standard error gives it after errorFile, the name of a file
  // within it first ("gm016.xi: Can't open the instrument file"); empty: errorMessage.
  std::string errorText = {};
  std::optional<GameMusicFacts> game = {};  // what the game-music extensions did, when on
  std::vector<SongHint> hints = {};   // what the module leaves out that the song uses
  std::string warning = {};           // the pattern-count warning, or empty
};

// The report laid out for a terminal: a few labelled lines, ending in a line break.
std::string reportText(const ReportEntry& e);
// The report as one JSON object on one line (no line break). When extensions were on, a last
// member "extensions" names them: {"exact-tempo":true,"tail-channels":2}.
std::string reportJson(const ReportEntry& e);
// The version of the JSON objects of the reports (see doc/report-json.md).
constexpr int kReportJsonVersion = 1;

// What a batch of files came to, for its last line or object.
struct BatchSummary {
  std::size_t files = 0;      // files given
  std::size_t converted = 0;  // written (or, on a dry run, converted)
  std::size_t skipped = 0;    // kept as they were
  std::size_t failed = 0;
  bool interrupted = false;   // a signal ended the batch before every file was done
  std::size_t done() const { return converted + skipped + failed; }
};
// "273 files: 262 converted, 11 failed" (", 3 skipped" when any were; ", 5 not done" when the
// batch ended early).
std::string summaryText(const BatchSummary& s);
// {"version":1,"summary":{"files":273,"converted":262,"skipped":0,"failed":11}}
std::string summaryJson(const BatchSummary& s);
