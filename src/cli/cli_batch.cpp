#include "cli/cli_batch.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "cli/terminal_progress.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"

void CliHost::showMessage(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  if (hint_ && std::strcmp(text, kMidiNotFormat1Text) == 0) {
    std::fprintf(stderr, "tolvan-convert: --format0 reads format 0 files (format 2 stays "
                         "refused)\n");
  }
}

ReportAnswer CliHost::showReport(const ConvSettings& settings, const MidiStats& midi,
                                 const ConvStats& conv) {
  facts = makeConversionReport(settings, midi, conv);
  return save_ ? ReportAnswer::Save : ReportAnswer::Cancel;
}

namespace {
// The start-up record, as the window loads it; a patch file named on the command line takes the
// place of the one the settings name and must be read. A missing start-up patch file is reported
// and leaves the table empty, as in the window.
// The extensions come from the same settings file, with the flags laid over them.
bool loadSettings(const CliOptions& o, ConvSettings& s, Extensions& x) {
  std::string message;
  const std::string& settingsFile = o.settingsFile.empty() ? kSettingsFileName : o.settingsFile;
  bool read = loadStartupSettings(s, message, settingsFile, o.patchFile);
  if (!read) std::fprintf(stderr, "%s: %s\n", kPatchLoadErrorCaption, message.c_str());
  if (!read && !o.patchFile.empty()) return false;
  applyOptions(o, s);
  ReadExtensionSettings(x, settingsFile);
  applyExtensionOptions(o, x);
  return true;
}

void printEntry(const CliOptions& o, const ReportEntry& e, bool first) {
  if (o.report == ReportForm::Json) {
    std::printf("%s\n", reportJson(e).c_str());
  } else if (o.report == ReportForm::Text) {
    std::printf("%s%s", first ? "" : "\n", reportText(e).c_str());
  }
  std::fflush(stdout);
}

// One file: a fresh copy of the prepared settings for each, so that an Auto count is worked out
// anew for every file, as the window's GetSettings does before each conversion.
ReportEntry convertOne(const CliOptions& o, const ConvSettings& prepared, const Extensions& x,
                       const std::string& file) {
  auto settings = std::make_unique<ConvSettings>(prepared);
  CliHost host(!o.dryRun, !x.on(Ext::Format0));
  RunResult r = runConversion(host, *settings, file.c_str(),
                              o.output.empty() ? nullptr : o.output.c_str(), x);
  ReportEntry e;
  e.file = file;
  e.ok = r.outcome != RunOutcome::Failed;
  if (r.outcome == RunOutcome::Written) e.output = r.xmFile;
  e.errorTitle = r.errorTitle;
  e.errorMessage = r.errorMessage;
  e.facts = host.facts;
  e.extensions = x;
  return e;
}
}  // namespace

int runBatch(const CliOptions& o) {
  auto prepared = std::make_unique<ConvSettings>();
  Extensions extensions;
  if (!loadSettings(o, *prepared, extensions)) return kExitFailed;

  bool bar = o.progress == ProgressMode::Always ||
             (o.progress == ProgressMode::Auto && isatty(STDERR_FILENO));
  std::unique_ptr<TerminalProgress> display;
  if (bar) {
    display = std::make_unique<TerminalProgress>(stderr);
    progressDisplay = display.get();
  }
  int status = kExitOk;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    ReportEntry e = convertOne(o, *prepared, extensions, o.files[i]);
    if (!e.ok) status = kExitFailed;
    printEntry(o, e, i == 0);
  }
  progressDisplay = nullptr;
  return status;
}
