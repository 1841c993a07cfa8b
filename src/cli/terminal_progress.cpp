/*
 * Keeps one status line on the terminal, redrawn in place after a carriage return. Changes to the
 * reporter or the prefix lead to draw, which composes the line and compares it with shown_, the
 * text now on the terminal.
 */
#include "cli/terminal_progress.h"

#include <algorithm>

std::string progressLine(const char* caption, int count, int total, int width) {
  // The clamp keeps filled within 0 to width, so width - filled below cannot turn negative.
  double share = total > 0 ? std::clamp(static_cast<double>(count) / total, 0.0, 1.0) : 0.0;
  int filled = static_cast<int>(share * width);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
  std::string text = caption ? caption : "";
  if (text.size() < 30) text.resize(30, ' ');
  return text + " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
         percent;
}

TerminalProgress::~TerminalProgress() { clear(); }

void TerminalProgress::begin(ProgInt& reporter) {
  // The reporter is not copied: it must stay alive until end, because each draw reads its counts.
  reporter_ = &reporter;
  draw();
}

void TerminalProgress::refresh() { draw(); }

void TerminalProgress::end() {
  reporter_ = nullptr;
  if (prefix_.empty()) {
    clear();
  } else {
    draw();
  }
}

void TerminalProgress::setPrefix(const std::string& prefix) {
  prefix_ = prefix;
  draw();
}

// Redraws only when the line changes, so fine-grained steps cost no output.
void TerminalProgress::draw() {
  // Behind the batch's place the stage is its caption and share alone, so that the line keeps
  // within 80 columns.
  std::string text = prefix_;
  if (reporter_ && prefix_.empty()) {
    text = progressLine(reporter_->caption, reporter_->count, reporter_->total, width_);
  } else if (reporter_) {
    // A bar of width 0 is made only for its percentage, the text after the last space.
    std::string bar = progressLine(reporter_->caption, reporter_->count, reporter_->total, 0);
    text += "  " + std::string(reporter_->caption) + " " +
            bar.substr(bar.rfind(' ') + 1);
  }
  if (text.empty()) return clear();
  if (text == shown_) return;
  // Spaces cover the rest of a longer old line: 40 characters followed by 35 need 5.
  std::string pad(shown_.size() > text.size() ? shown_.size() - text.size() : 0, ' ');
  std::fprintf(out_, "\r%s%s", text.c_str(), pad.c_str());
  std::fflush(out_);
  shown_ = text;
}

void TerminalProgress::clear() {
  if (shown_.empty()) return;
  std::fprintf(out_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
  std::fflush(out_);
  shown_.clear();
}
