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
  explicit CliHost(bool save, bool probe = true) : save_(save), probe_(probe) {}
  // Where the module goes: a target's existing file is kept with --no-clobber (decided when
  // the module is linked into place), and a module for standard output goes to a file without
  // a name, held in `held` for the copy.
  enum class Target { Replace, KeepExisting, StandardOutput };
  void setTarget(Target t) { target_ = t; }
  // The module is left written but uncommitted in `held`, for a batch to commit with others.
  void deferCommit() { defer_ = true; }
  bool openModule(SafeFile& out, const std::string& name) override;
  bool commitModule(std::unique_ptr<SafeFile>& out) override;
  void beginWait() override {}
  void endWait() override {}
  void showMessage(const char*, const char*) override {}
  void noteGameMusic(const GameMusicFacts& f) override { game = f; }
  void noteFurtherInstruments(const std::vector<std::string>& files) override {
    further_ = files;
  }
  ReportAnswer showReport(const ConvSettings& settings, const MidiStats& midi,
                          const ConvStats& conv) override;

  std::optional<ConversionReport> facts;  // the last report shown
  std::optional<GameMusicFacts> game;     // what the game-music extensions did, when on
  bool probeFailed = false;               // a dry run's XI check failed (convError() tells how)
  std::unique_ptr<SafeFile> held;  // the module for standard output or a batch, once written

private:
  bool save_;
  bool probe_;
  Target target_ = Target::Replace;
  bool defer_ = false;
  std::vector<std::string> further_;  // XI files of table values kDrumPartInstrument and up
};

// Where each MIDI file's module goes: -o, --output-dir (also -o naming a folder), or beside
// the MIDI file. Empty when two files would write one module: the message is then printed.
std::optional<std::vector<std::string>> planTargets(const CliOptions& o);

// Reads the settings and patch files as the window does at start-up, lays the options over
// them and converts every file (on o.jobs threads); answers the exit status.
int runBatch(const CliOptions& o);
