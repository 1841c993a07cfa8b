// Files written all or nothing and committed together, with far fewer flushes than one commit
// each: every file's data is synced (the syncs issued at once, so the disk takes them in few
// requests), then each file gets its name, then each folder that got a name is synced once.
// Until its name is given, a file has none (or a hidden one that a signal removes): a crash
// before that leaves each target as it was, after it the complete new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/safe_file.h"

class CommitGroup {
public:
  // Takes a written file, its writing finished (buffer freed). False, the file discarded and
  // lastWriteError() set, when finishing it fails.
  bool add(std::unique_ptr<SafeFile> file);
  std::size_t count() const { return files_.size(); }
  uint64_t bytes() const { return bytes_; }

  // Commits every file taken since the last commit. Answers for each, in the order taken, 0
  // or the errno of its failure (that file is discarded; the others go on).
  std::vector<int> commit();
  void discard() { files_.clear(); bytes_ = 0; }  // nothing of the files is named

private:
  std::vector<std::unique_ptr<SafeFile>> files_;
  uint64_t bytes_ = 0;
};
