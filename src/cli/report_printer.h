// The reports of a batch as they reach the terminal: text blocks parted by blank lines, or one
// JSON object a line; a failed write of any of it is noticed and told.
#pragma once

#include <cstdio>

#include "cli/cli_options.h"
#include "cli/report_forms.h"

class ReportPrinter {
public:
  ReportPrinter(ReportForm form, std::FILE* out) : form_(form), out_(out) {}
  void print(const ReportEntry& e);
  // The batch's summary: a last text block, or a last JSON object.
  void summary(const BatchSummary& s);
  // Flushes the stream; false, after a message with the system's reason, when any write failed.
  bool finish();

private:
  ReportForm form_;
  std::FILE* out_;
  bool first_ = true;
  int error_ = 0;  // errno of the first failed write
};

// Flushes standard output at the end of a run; false, after a message with the system's
// reason, when any of it could not be written.
bool finishStandardOutput();
