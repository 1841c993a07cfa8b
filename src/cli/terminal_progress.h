// The progress display of the command line: one line on a terminal (standard error) with the
// batch's place ("[12/273] song.mid") and, while a stage of a conversion on this thread runs,
// its caption, a bar and the share done; redrawn in place, cleared before anything else is
// printed.
#pragma once

#include <cstdio>
#include <string>

#include "core/progress.h"

// The line drawn for a reporter: the caption, a bar of `width` cells and the percentage done.
// A count past the total shows as full; a total of 0 or less as empty.
std::string progressLine(const char* caption, int count, int total, int width);

class TerminalProgress : public ProgressDisplay {
public:
  explicit TerminalProgress(std::FILE* out, int width = 30) : out_(out), width_(width) {}
  ~TerminalProgress() override;

  bool busy() const override { return reporter_ != nullptr; }
  void begin(ProgInt& reporter) override;
  void refresh() override;
  void end() override;

  // The text before the stage's bar (the batch's place); shown alone between stages.
  void setPrefix(const std::string& prefix);
  // Takes the line off the terminal until the next draw.
  void clear();
  // What the line shows now ("" when nothing): for the last words on an interruption.
  const std::string& shown() const { return shown_; }

private:
  void draw();

  std::FILE* out_;
  int width_;
  ProgInt* reporter_ = nullptr;
  std::string prefix_;
  std::string shown_;  // the line on the terminal now; empty when none
};
