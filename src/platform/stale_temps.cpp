#include "platform/stale_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// Removes the file of that name if it is this user's regular file and no one holds its lock.
// The lock is held while the name is checked to be still that file and removed, so a writer
// that names a fresh file meanwhile either waits for nothing (its lock fails and it takes
// another name) or finds its name gone.
bool removeIfStale(int folder, const char* name) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held;
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && nameIsFile(folder, name, fd)) {
    removed = unlinkat(folder, name, 0) == 0;
  }
  ::close(fd);  // and with it the lock
  return removed;
}
}  // namespace

bool nameIsFile(int folder, const char* name, int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool isTempFileName(const std::string& name) {
  std::size_t prefix = std::strlen(kTempNamePrefix);
  if (name.size() != prefix + kTempNameLetters || name.compare(0, prefix, kTempNamePrefix) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<long>(prefix), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool lockTempFile(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

int removeStaleTemps(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  // The names are gathered first: removing entries while reading the folder could skip some.
  std::vector<std::string> found;
  // Only regular files are opened: a device or a FIFO under such a name is never touched.
  while (struct dirent* e = readdir(dir)) {
    if (!isTempFileName(e->d_name)) continue;
    struct stat st;
    bool regular = e->d_type == DT_REG ||
                   (e->d_type == DT_UNKNOWN &&
                    fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(st.st_mode));
    if (regular) found.emplace_back(e->d_name);
  }
  int removed = 0;
  for (const std::string& name : found) removed += removeIfStale(dirfd(dir), name.c_str()) ? 1 : 0;
  closedir(dir);
  return removed;
}

void removeStaleTempsOnce(int folder) {
  static std::mutex lock;
  static std::vector<std::pair<dev_t, ino_t>> swept;
  struct stat st;
  if (fstat(folder, &st) != 0) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(swept.begin(), swept.end(), id) != swept.end()) return;
    swept.push_back(id);
  }
  removeStaleTemps(folder);
}
