#include "platform/commit_group.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

namespace {
// Syncs issued together: the file system gathers them into one journal commit and the disk
// into few large requests, where one after the other each waits for its own.
constexpr unsigned kSyncThreads = 8;

template <typename Each>
void inParallel(std::size_t n, unsigned most, Each each) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < n;) each(i);
  };
  unsigned threads = static_cast<unsigned>(std::min<std::size_t>(most, n));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// A file system in memory (tmpfs, ramfs) has nothing to flush: its syncs return at once, and
// threads to issue them together would cost more than they do.
bool inMemory(int folder) {
  struct statfs fs;
  return fstatfs(folder, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// One thread per sync up to kSyncThreads, only one where every file is in memory.
unsigned syncThreads(const std::vector<std::unique_ptr<SafeFile>>& files) {
  for (const auto& f : files) {
    if (!inMemory(f->folder())) return kSyncThreads;
  }
  return 1;
}

// A folder named once among those synced: the device and inode of the open folder.
std::pair<dev_t, ino_t> folderId(int folder) {
  struct stat st;
  if (fstat(folder, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}
}  // namespace

bool CommitGroup::add(std::unique_ptr<SafeFile> file) {
  if (!file || !file->finishWrite()) return false;
  bytes_ += file->size();
  files_.push_back(std::move(file));
  return true;
}

std::vector<int> CommitGroup::commit() {
  std::vector<int> errors(files_.size(), 0);
  unsigned threads = syncThreads(files_);
  inParallel(files_.size(), threads, [&](std::size_t i) {
    if (!files_[i]->syncData()) errors[i] = files_[i]->error() ? files_[i]->error() : EIO;
  });
  std::vector<std::pair<dev_t, ino_t>> synced;
  std::vector<int> folders;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (errors[i] != 0) continue;
    if (!files_[i]->place()) {
      errors[i] = files_[i]->error() ? files_[i]->error() : EIO;
      continue;
    }
    std::pair<dev_t, ino_t> id = folderId(files_[i]->folder());
    if (std::find(synced.begin(), synced.end(), id) == synced.end()) {
      synced.push_back(id);
      folders.push_back(files_[i]->folder());
    }
  }
  inParallel(folders.size(), threads, [&](std::size_t i) { syncFolder(folders[i]); });
  discard();  // every named file is in place; the others go
  return errors;
}
