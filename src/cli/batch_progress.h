// What a batch tells on standard error as it goes: the progress line ("[12/273] song.mid",
// with the stage's bar when the files are converted on this thread) and, when a signal ends
// the batch, the line finished and how many files were done.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/report_forms.h"
#include "cli/terminal_progress.h"

class BatchProgress {
public:
  // The line is shown with --progress always, or on a terminal with --progress auto. With one
  // thread it also follows the stages of each conversion.
  BatchProgress(const CliOptions& o, const std::vector<std::string>& files, unsigned threads);
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  // File i (from 0, input order) is the first not yet finished.
  void at(std::size_t i);
  // Takes the line off the terminal before a report or message is printed.
  void clear();
  // What an interruption now says: the summary of what is done so far.
  void tally(const BatchSummary& s);

private:
  void prepareLastWords(const std::string& text);

  const std::vector<std::string>& files_;
  std::unique_ptr<TerminalProgress> display_;
  bool ownsDisplay_ = false;  // installed as the conversions' progress display
  bool summaries_ = false;    // an interruption prints the summary
};

// Blocks the signals whose handler prints the last words in the calling thread, so that they
// reach the thread that prints the reports.
void keepBatchSignalsOffThisThread();
