// The command line's host of the conversion run, and the batch over the MIDI files it is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/report_forms.h"
#include "run/conversion_run.h"

// Keeps the report's facts and answers SAVE unless the run is a dry run; the failure of a run
// is taken from its result. A dry run opens and checks every XI file the module would take, as
// writing it would, and fails on the first that would fail the real run. There is no wait
// picture on a terminal.
class CliHost : public ConversionHost {
public:
  // drumParts: the further parts of the drum kit a conversion with the DrumParts extension
  // takes (readDrumParts of the patch file), which a dry run checks as the writer would.
  explicit CliHost(bool save, bool probe = true, std::vector<std::string> drumParts = {})
      : save_(save), probe_(probe), drumParts_(std::move(drumParts)) {}
  void beginWait() override {}
  void endWait() override {}
  void showMessage(const char*, const char*) override {}
  void noteGameMusic(const GameMusicFacts& f) override { game = f; }
  ReportAnswer showReport(const ConvSettings& settings, const MidiStats& midi,
                          const ConvStats& conv) override;

  std::optional<ConversionReport> facts;  // the last report shown
  std::optional<GameMusicFacts> game;     // what the game-music extensions did, when on
  bool probeFailed = false;               // a dry run's XI check failed (convError() tells how)

private:
  const char* xiFileOf(const ConvSettings& s, uint8_t entry) const;

  bool save_;
  bool probe_;
  std::vector<std::string> drumParts_;
};

// Where each MIDI file's module goes: -o, --output-dir (also -o naming a folder), or beside
// the MIDI file. Empty when two files would write one module: the message is then printed.
std::optional<std::vector<std::string>> planTargets(const CliOptions& o);

// Reads the settings and patch files as the window does at start-up, lays the options over
// them and converts every file (on o.jobs threads); answers the exit status.
int runBatch(const CliOptions& o);
