// The modules of a batch committed in groups: each conversion leaves its module written but
// without a name; once a group is complete (by count or bytes) its modules are synced together,
// named, and their folders synced once (CommitGroup). After a crash at any moment each target
// is its old file or the complete new module, as with one commit per module, at a fraction of
// the flushes. Each report entry is handed on only once its module is in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/report_forms.h"
#include "platform/commit_group.h"

// How many modules wait unnamed at most: open files (two each) and the page cache they hold.
constexpr std::size_t kBatchFiles = 64;
constexpr uint64_t kBatchBytes = 256ull << 20;

class BatchCommit {
public:
  // `ready` gets each entry with its index, from the thread that committed it; noClobber makes
  // a module whose name another run took first a skipped entry.
  BatchCommit(bool noClobber, std::function<void(std::size_t, ReportEntry)> ready)
      : noClobber_(noClobber), ready_(std::move(ready)) {}

  // Takes entry i and its module (written, not committed). The group is committed on this
  // thread when it is full.
  void add(std::size_t i, ReportEntry e, std::unique_ptr<SafeFile> module);
  // Commits what is held (the end of the batch).
  void flush();

private:
  struct Held {
    std::size_t index;
    ReportEntry entry;
  };
  void commitGroup(CommitGroup& group, std::vector<Held>& held);

  bool noClobber_;
  std::function<void(std::size_t, ReportEntry)> ready_;
  std::mutex lock_;
  CommitGroup group_;
  std::vector<Held> held_;
};
