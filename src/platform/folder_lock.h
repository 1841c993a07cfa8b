// An exclusive lock (flock) on the folder that holds a file, held through a read-modify-write
// of the file, so that concurrent writers wait for each other and none loses what another
// wrote. The folder is locked rather than the file: the file is replaced by a rename, and a
// lock on it would stay with the file it replaced; a lock file beside it would be left behind.
#pragma once

#include <string>

class FolderLock {
public:
  // Waits for the lock of the folder the file is written in (its links followed as a write
  // follows them). Where the folder cannot be opened or locked, nothing is locked.
  explicit FolderLock(const std::string& file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};
