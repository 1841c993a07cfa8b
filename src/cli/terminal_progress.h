// The progress display of the command line: one line on a terminal (standard error) with the
// stage's caption, a bar and the share done, redrawn in place and cleared when the stage ends.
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

private:
  void draw();
  void clear();

  std::FILE* out_;
  int width_;
  ProgInt* reporter_ = nullptr;
  std::string shown_;  // the line on the terminal now; empty when none
};
