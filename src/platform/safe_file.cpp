#include "platform/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path.h"
#include "platform/stale_temps.h"
#include "platform/temp_names.h"
#include "platform/write_target.h"

namespace {
const WriteFaults* faults = nullptr;
constexpr int kNameTries = 100;
thread_local int lastError = 0;

// Keeps the system's reason of the first failure since the file was opened.
bool failWith(int error) {
  if (lastError == 0) lastError = error;
  return false;
}

void splitPath(const std::string& path, std::string& folder, std::string& name) {
  folder = parentFolder(path);
  name = fileNamePart(path);
}

// The umask can only be read by setting it: it is read once, before any thread could write a
// file, so that no file is ever made while it is briefly 0.
mode_t newFileMode() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}
// A fresh hidden name ".tolvan-XXXXXX"; callers create it exclusively and try again if taken.
std::string freshName() {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local uint64_t state = static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(getpid()) << 32);
  std::string name = kTempNamePrefix;
  for (int i = 0; i < kTempNameLetters; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    name += digits[state % (sizeof digits - 1)];
  }
  return name;
}

// A file opened with O_TMPFILE is named through its /proc link, which needs no privilege.
bool linkByDescriptor(int fd, int folder, const std::string& name) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The test hook that holds a writer in the middle of its file until a signal ends it.
void stallIfAsked(uint64_t end) {
  if (!faults || faults->stallAtByte < 0 || end <= static_cast<uint64_t>(faults->stallAtByte)) {
    return;
  }
  char byte = 1;
  if (::write(faults->stallFd, &byte, 1) != 1) return;
  for (;;) pause();
}
}  // namespace

void setWriteFaults(const WriteFaults* f) { faults = f; }

int lastWriteError() { return lastError; }

void setLastWriteError(int error) { lastError = error; }

bool syncFolder(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool good = fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  errno = error;
  return good;
}

SafeFile::~SafeFile() { discard(); }

bool SafeFile::open(const std::string& target, Existing existing) {
  discard();
  lastError = 0;
  refusal_.clear();
  written_ = 0;
  error_ = 0;
  keepExisting_ = existing == Existing::Keep;
  neverNamed_ = false;
  WriteTarget where = resolveWriteTarget(target);
  if (where.path.empty()) {
    refusal_ = where.refusal;
    return failWith(EINVAL);
  }
  std::string folder;
  splitPath(where.path, folder, targetName_);
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return failWith(errno);
  removeStaleTempsOnce(folder_);
  mode_t mode = takeOver(where.path);
  bool unnamed = !(faults && faults->namedOnly) && access("/proc/self/fd", X_OK) == 0;
  if (!(unnamed && openUnnamed(mode)) && !openNamed(mode)) {
    failWith(errno);
    discard();
    return false;
  }
  return true;
}

bool SafeFile::openUnnamedIn(const std::string& folder) {
  discard();
  lastError = 0;
  refusal_.clear();
  written_ = 0;
  error_ = 0;
  keepExisting_ = false;
  neverNamed_ = true;
  ownerKept_ = true;
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0 || !openUnnamed(0600)) {
    failWith(errno);
    discard();
    return false;
  }
  return true;
}

// The permissions and owner the new file takes from the file it replaces, or those of a new
// file. A file that was not ours keeps its owner only where we may give it (root may), and
// never passes on write bits for its group and others: an attacker's world-writable file, or a
// hard link to one, at the target must not make our module writable by everyone.
mode_t SafeFile::takeOver(const std::string& target) {
  ownerKept_ = true;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return newFileMode();
  mode_t mode = st.st_mode & 0777;
  if (st.st_uid != geteuid() || st.st_nlink > 1) mode &= ~mode_t(022);
  owner_ = st.st_uid;
  group_ = st.st_gid;
  ownerKept_ = st.st_uid == geteuid() && st.st_gid == getegid();
  return mode;
}

// Gives the new file the owner, group and permissions worked out at open. A group that could
// not be given takes the group's write bit with it.
bool SafeFile::adopt(int fd, mode_t mode) {
  if (!ownerKept_ && fchown(fd, owner_, group_) != 0) {
    if (fchown(fd, static_cast<uid_t>(-1), group_) != 0) mode &= ~mode_t(020);
  }
  fchmod(fd, mode);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  // Left unset: stdio fills it before it is read, and only the pages written are touched.
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  copyWay_ = CopyWay::kCopyFileRange;
  ok_ = true;
  return true;
}

// The file is locked before it can have a name, so that no run ever takes it for a dead run's.
bool SafeFile::openUnnamed(mode_t mode) {
  int fd = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return false;
  lockTempFile(fd);
  return adopt(fd, mode);
}

// The hidden name is remembered before it exists, so that a signal at any moment after its
// creation removes it. The file is locked as soon as it exists; one that another run locked
// first to remove it, or removed before the lock, is left to it and another name taken.
bool SafeFile::openNamed(mode_t mode) {
  int fd = -1;
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    tempName_ = freshName();
    tempSlot_ = rememberTempName(folder_, tempName_.c_str());
    if (tempSlot_ < 0) break;
    fd = openat(folder_, tempName_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && lockTempFile(fd) && nameIsFile(folder_, tempName_.c_str(), fd)) break;
    int error = fd >= 0 ? EEXIST : errno;
    if (fd >= 0) ::close(fd);
    fd = -1;
    forgetTempName(tempSlot_);
    tempSlot_ = -1;
    errno = error;
    if (error != EEXIST) break;
  }
  if (fd < 0) {
    if (tempSlot_ < 0 && errno == 0) errno = EAGAIN;
    tempName_.clear();
    return false;
  }
  return adopt(fd, mode);
}

bool SafeFile::write(const void* data, std::size_t n) {
  if (!ok_ || !file_) return ok_ = false;
  stallIfAsked(written_ + n);
  if (faults && faults->failAtByte >= 0 &&
      written_ + n > static_cast<uint64_t>(faults->failAtByte)) {
    return ok_ = false;
  }
  if (n > 0 && std::fwrite(data, 1, n, file_) != n) {
    failWith(errno);
    return ok_ = false;
  }
  written_ += n;
  return true;
}

uint64_t SafeFile::copyFrom(int in, uint64_t offset, uint64_t n) {
  if (!ok_ || !file_) {
    ok_ = false;
    return 0;
  }
  stallIfAsked(written_ + n);
  if (std::fflush(file_) != 0) {
    failWith(errno);
    ok_ = false;
    return 0;
  }
  uint64_t allowed = n;
  if (faults && faults->failAtByte >= 0) {
    uint64_t limit = static_cast<uint64_t>(faults->failAtByte);
    allowed = written_ >= limit ? 0 : std::min(n, limit - written_);
  }
  uint64_t done = 0;
  while (done < allowed) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(allowed - done, 1u << 30));
    long got = copyChunk(in, offset + done, want);
    if (got < 0) {
      failWith(errno);
      ok_ = false;
      break;
    }
    if (got == 0) break;  // the source ends here
    done += static_cast<uint64_t>(got);
  }
  written_ += done;
  if (done == allowed && allowed < n) ok_ = false;  // an injected failure of the write
  // The disk starts on what is there while the rest is prepared, so the sync before the rename
  // waits for little more than the last bytes (only a hint: its failure changes nothing).
  if (hintWriteback_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  return done;
}

// One step of a copy: the bytes copied, 0 at the end of the source, -1 on a failure. A way
// that this pair of files does not support is left for the next one, for the rest of the file.
long SafeFile::copyChunk(int in, uint64_t offset, std::size_t n) {
  int out = fd_;
  while (true) {
    off_t from = static_cast<off_t>(offset);
    ssize_t got = -1;
    if (copyWay_ == CopyWay::kCopyFileRange) {
      got = copy_file_range(in, &from, out, nullptr, n, 0);
    } else if (copyWay_ == CopyWay::kSendfile) {
      got = sendfile(out, in, &from, n);
    } else {
      return copyThroughBuffer(in, offset, n);
    }
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP || errno == EPERM || errno == EBADF;
    if (!unsupported) return -1;
    copyWay_ = copyWay_ == CopyWay::kCopyFileRange ? CopyWay::kSendfile : CopyWay::kBuffer;
  }
}

long SafeFile::copyThroughBuffer(int in, uint64_t offset, std::size_t n) {
  char chunk[65536];
  ssize_t got;
  do {
    got = pread(in, chunk, std::min(n, sizeof chunk), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return got;
  for (ssize_t put = 0; put < got;) {
    ssize_t w = ::write(fd_, chunk + put, static_cast<std::size_t>(got - put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    put += w;
  }
  return static_cast<long>(got);
}

// Gives the unnamed file a name: the target's own when there is no file of that name (nothing
// to rename then), else a fresh hidden one that the rename replaces the target with. A file
// that must keep an existing target is linked under the target's name or not at all.
bool SafeFile::nameUnnamed() {
  if (faults && faults->failRename) return false;
  if (keepExisting_) return linkByDescriptor(fd_, folder_, targetName_);
  struct stat st;
  if (fstatat(folder_, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
      linkByDescriptor(fd_, folder_, targetName_)) {
    return true;
  }
  for (int i = 0; i < kNameTries; ++i) {
    std::string name = freshName();
    int slot = rememberTempName(folder_, name.c_str());
    if (slot < 0) {
      errno = EAGAIN;
      return false;
    }
    if (linkByDescriptor(fd_, folder_, name)) {
      tempName_ = name;
      tempSlot_ = slot;
      return true;
    }
    int error = errno;
    forgetTempName(slot);
    errno = error;
    if (error != EEXIST) return false;
  }
  return false;
}

bool SafeFile::replaceTarget() {
  if (tempName_.empty()) return true;  // already linked under the target's name
  if (faults && faults->failRename) return false;
  if (keepExisting_) {
    // A link fails where the name exists, where a rename would replace it.
    if (linkat(folder_, tempName_.c_str(), folder_, targetName_.c_str(), 0) != 0) return false;
    unlinkat(folder_, tempName_.c_str(), 0);
  } else if (renameat(folder_, tempName_.c_str(), folder_, targetName_.c_str()) != 0) {
    return false;
  }
  forgetTempName(tempSlot_);
  tempSlot_ = -1;
  tempName_.clear();
  return true;
}

bool SafeFile::fail() {
  int error = errno != 0 ? errno : EIO;
  if (error_ == 0) error_ = error;
  failWith(error);
  discard();
  return false;
}

bool SafeFile::finishWrite() {
  if (fd_ < 0) return false;
  if (!ok_) {
    errno = lastError != 0 ? lastError : EIO;  // the write's own reason
    return fail();
  }
  if (!file_) return true;
  if (std::fflush(file_) != 0) return fail();
  // The descriptor outlives the stream, whose buffer a held file need not keep.
  int fd = dup(fd_);
  if (fd < 0) return fail();
  int closed = std::fclose(file_);
  file_ = nullptr;
  fd_ = fd;
  buffer_.reset();
  if (closed != 0) return fail();
  return true;
}

bool SafeFile::finishAndStartWriteback() {
  if (!finishWrite()) return false;
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

bool SafeFile::syncData() {
  if (fd_ < 0 || !finishWrite()) return false;
  if (fsync(fd_) != 0) return fail();
  if (faults && faults->failClose) {
    errno = EIO;
    return fail();
  }
  return true;
}

bool SafeFile::place() {
  if (fd_ < 0 || !finishWrite()) return false;
  if (neverNamed_) return true;
  bool named = !tempName_.empty();
  if (!named && !nameUnnamed()) return fail();
  if (!replaceTarget()) return fail();
  return true;
}

bool SafeFile::commit() {
  if (fd_ < 0) return false;
  if (neverNamed_) return finishWrite();
  if (!syncData() || !place()) return false;
  syncFolder(folder_);
  discard();  // closes the folder; nothing of the temporary file is left
  return true;
}

void SafeFile::discard() {
  if (file_) {
    std::fclose(file_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  file_ = nullptr;
  fd_ = -1;
  if (!tempName_.empty()) unlinkat(folder_, tempName_.c_str(), 0);
  forgetTempName(tempSlot_);
  tempSlot_ = -1;
  tempName_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  ok_ = false;
}
