// The command line's host of the conversion run, and the batch over the MIDI files it is given.
#pragma once

#include <optional>

#include "cli/cli_options.h"
#include "cli/report_forms.h"
#include "run/conversion_run.h"

// Prints failures on standard error as "TITLE: MESSAGE", keeps the report's facts, and answers
// SAVE unless the run is a dry run. There is no wait picture on a terminal.
class CliHost : public ConversionHost {
public:
  // hintFormat0: a format 0 file's message is followed by a hint naming --format0.
  explicit CliHost(bool save, bool hintFormat0 = false) : save_(save), hint_(hintFormat0) {}
  void beginWait() override {}
  void endWait() override {}
  void showMessage(const char* title, const char* text) override;
  ReportAnswer showReport(const ConvSettings& settings, const MidiStats& midi,
                          const ConvStats& conv) override;

  std::optional<ConversionReport> facts;  // the last report shown

private:
  bool save_;
  bool hint_;
};

// Reads the settings and patch files as the window does at start-up, lays the options over
// them and converts every file in turn; answers the exit status.
int runBatch(const CliOptions& o);
