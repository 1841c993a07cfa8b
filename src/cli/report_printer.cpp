/*
 * Writes each report to a stdio stream as it arrives and remembers the first write failure until
 * finish tells it. print and summary share first_, which sets the blank line between text blocks,
 * so finish has to be called after the last of them.
 */
#include "cli/report_printer.h"

#include <cerrno>

#include "cli/cli_messages.h"

void ReportPrinter::print(const ReportEntry& e) {
  if (form_ == ReportForm::Json) {
    std::fprintf(out_, "%s\n", reportJson(e).c_str());
  } else if (form_ == ReportForm::Text) {
    std::fprintf(out_, "%s%s", first_ ? "" : "\n", reportText(e).c_str());
  }
  first_ = false;
  if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void ReportPrinter::summary(const BatchSummary& s) {
  if (form_ == ReportForm::Json) {
    std::fprintf(out_, "%s\n", summaryJson(s).c_str());
  } else if (form_ == ReportForm::Text) {
    std::fprintf(out_, "%s%s\n", first_ ? "" : "\n", summaryText(s).c_str());
  }
  first_ = false;
  if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool ReportPrinter::finish() {
  if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  // A write can fail before the flush and leave only the stream's error flag; its errno is lost by
  // then, so EIO stands for it.
  if (error_ == 0 && std::ferror(out_)) error_ = EIO;
  if (error_ == 0) return true;
  printMessage(out_ == stdout ? "standard output" : "standard error", "write error",
               systemReason(error_));
  return false;
}

bool finishStandardOutput() {
  ReportPrinter printer(ReportForm::None, stdout);
  return printer.finish();
}
