// An exclusive lock (flock) on the lock file ".tolvan.lock" in the folder that holds a file,
// held through a read-modify-write of the file, so that concurrent writers wait for each other
// and none loses what another wrote. The file itself cannot carry the lock: it is replaced by a
// rename, and a lock on it would stay with the file it replaced. The lock file is opened for
// writing (made if need be, and left in place: it holds nothing), so the lock also works in a
// folder that can be written but not read; a lock file of another user that can only be read
// locks as well.
#pragma once

#include <string>

constexpr const char* kLockFileName = ".tolvan.lock";

class FolderLock {
public:
  // Waits for the lock of the folder the file is written in (its links followed as a write
  // follows them). Where the lock file cannot be opened or locked, nothing is locked and
  // error() tells why.
  explicit FolderLock(const std::string& file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const { return fd_ >= 0; }
  int error() const { return error_; }  // the errno of the failure; 0 when locked

private:
  int fd_ = -1;
  int error_ = 0;
};
