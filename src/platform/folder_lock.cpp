#include "platform/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path.h"
#include "platform/write_target.h"

namespace {
// A link or a FIFO planted under the lock file's name is refused, never followed or waited on.
int openLockFile(const std::string& path) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | flags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}
}  // namespace

FolderLock::FolderLock(const std::string& file) {
  WriteTarget where = resolveWriteTarget(file);
  const std::string& path = where.path.empty() ? file : where.path;
  std::string folder = parentFolder(path);
  fd_ = openLockFile(folder + "/" + kLockFileName);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  int r;
  do {
    r = flock(fd_, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}
