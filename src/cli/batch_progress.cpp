#include "cli/batch_progress.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "cli/cli_messages.h"
#include "platform/temp_names.h"

namespace {
// The last words, written by the signal handler with write(2) only: two buffers, the thread
// that prints reports fills the one not in use and then switches, and the handler runs on that
// same thread (the workers block the signals), so it never reads a buffer being filled.
struct LastWords {
  char text[2][1024];
  std::size_t size[2] = {};
};
LastWords lastWords;
std::atomic<int> lastWordsAt{-1};

extern "C" void sayLastWords(int) {
  int at = lastWordsAt.load();
  if (at < 0) return;
  ssize_t ignored = write(STDERR_FILENO, lastWords.text[at], lastWords.size[at]);
  (void)ignored;
}

std::string shortName(const std::string& file) {
  constexpr std::size_t kMaxName = 32;  // the line keeps within 80 columns
  std::string name = shownName(file);
  std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  return name.size() <= kMaxName ? name : "..." + name.substr(name.size() - kMaxName + 3);
}
}  // namespace

void keepBatchSignalsOffThisThread() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

BatchProgress::BatchProgress(const CliOptions& o, const std::vector<std::string>& files,
                             unsigned threads)
    : files_(files) {
  bool line = o.progress == ProgressMode::Always ||
              (o.progress == ProgressMode::Auto && isatty(STDERR_FILENO));
  summaries_ = files.size() > 1 && o.report != ReportForm::None;
  if (line) {
    display_ = std::make_unique<TerminalProgress>(stderr);
    // The stages' bar follows conversions on this thread only.
    if (threads <= 1) {
      setProgressDisplay(display_.get());
      ownsDisplay_ = true;
    }
  }
  if (line || summaries_) {
    installTempNameHandlers();
    setSignalLastWords(sayLastWords);
    BatchSummary none;
    none.files = files.size();
    tally(none);
  }
}

BatchProgress::~BatchProgress() {
  setSignalLastWords(nullptr);
  lastWordsAt.store(-1);
  if (ownsDisplay_) setProgressDisplay(nullptr);
}

void BatchProgress::at(std::size_t i) {
  if (!display_ || i >= files_.size() || files_.size() == 1) return;
  display_->setPrefix("[" + std::to_string(i + 1) + "/" + std::to_string(files_.size()) + "] " +
                      shortName(files_[i]));
}

void BatchProgress::clear() {
  if (display_) display_->clear();
}

void BatchProgress::tally(const BatchSummary& s) {
  std::string text;
  if (display_) text = "\r" + std::string(80, ' ') + "\r";
  if (summaries_ || display_) text += messageLine("", "interrupted: " + summaryText(s)) + "\n";
  prepareLastWords(text);
}

void BatchProgress::prepareLastWords(const std::string& text) {
  int next = lastWordsAt.load() == 0 ? 1 : 0;
  std::size_t n = std::min(text.size(), sizeof lastWords.text[next]);
  std::memcpy(lastWords.text[next], text.data(), n);
  lastWords.size[next] = n;
  lastWordsAt.store(next);
}
