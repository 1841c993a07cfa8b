/*
 * Collects finished modules and their report entries under one lock and commits them by group.
 * group_ and held_ grow and are swapped out together, so index k means the same module in both. A
 * flush must follow the last add, or a partly filled group stays uncommitted and unreported.
 */
#include "cli/batch_commit.h"

#include <cerrno>

#include "cli/cli_messages.h"
#include "run/conversion_run.h"

namespace {
void failEntry(ReportEntry& e, int error) {
  e.ok = false;
  e.errorTitle = kFileErrorTitle;
  e.errorMessage = "Can't create the file";
  // Must come before the reset below; an entry without an output names its input.
  e.errorFile = e.output.value_or(e.file);
  e.errorReason = systemReason(error != 0 ? error : EIO);
  e.output.reset();
}
}  // namespace

void BatchCommit::add(std::size_t i, ReportEntry e, std::unique_ptr<SafeFile> module) {
  // The last buffered bytes are written outside the lock.
  if (!module->finishWrite()) {
    failEntry(e, module->error());
    ready_(i, std::move(e));
    return;
  }
  CommitGroup full;
  std::vector<Held> held;
  {
    std::lock_guard<std::mutex> hold(lock_);
    group_.add(std::move(module));
    held_.push_back({i, std::move(e)});
    if (group_.count() < kBatchFiles && group_.bytes() < kBatchBytes) return;
    // Reached by the 64th module, or earlier at 256 MiB; swapping into locals lets other threads
    // add during the commit.
    std::swap(full, group_);
    std::swap(held, held_);
  }
  commitGroup(full, held);
}

void BatchCommit::flush() {
  CommitGroup group;
  std::vector<Held> held;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::swap(group, group_);
    std::swap(held, held_);
  }
  commitGroup(group, held);
}

void BatchCommit::commitGroup(CommitGroup& group, std::vector<Held>& held) {
  std::vector<int> errors = group.commit();
  for (std::size_t k = 0; k < held.size(); ++k) {
    ReportEntry& e = held[k].entry;
    // An entry with no result counts as an I/O error, not as success.
    int error = k < errors.size() ? errors[k] : EIO;
    if (error == EEXIST && noClobber_) {
      // Another run made the file first: it stays, as if it had been there before.
      ReportEntry skipped;
      skipped.file = e.file;
      skipped.ok = true;
      skipped.skipped = true;
      e = std::move(skipped);
    } else if (error != 0) {
      failEntry(e, error);
    }
    ready_(held[k].index, std::move(e));
  }
}
