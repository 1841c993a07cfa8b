#include "platform/safe_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const WriteFaults* faults = nullptr;
thread_local int lastError = 0;

// Keeps the system's reason of the first failure since the file was opened.
bool failWith(int error) {
  if (lastError == 0) lastError = error;
  return false;
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The mode a new file gets from the umask, or the mode of the file being replaced.
mode_t modeFor(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  // The umask can only be read by setting it: it is read once, before any thread could write a
  // file, so that no file is ever made while it is briefly 0.
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// The file a target name stands for: writing through a symbolic link replaces the file it
// points at and keeps the link, as writing into the file in place would (a dangling link is
// replaced itself).
std::string linkTarget(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = realpath(name.c_str(), nullptr);
  if (!real) return name;
  std::string target = real;
  std::free(real);
  return target;
}
}  // namespace

void setWriteFaults(const WriteFaults* f) { faults = f; }

int lastWriteError() { return lastError; }

SafeFile::~SafeFile() { discard(); }

bool SafeFile::open(const std::string& target) {
  discard();
  lastError = 0;
  target_ = linkTarget(target);
  written_ = 0;
  struct stat st;
  if (target_.empty()) return failWith(ENOENT);
  if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return failWith(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  std::string pattern = folderOf(target_) + "/.tolvan-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return failWith(errno);
  temp_ = pattern;
  fchmod(fd, modeFor(target_));
  file_ = fdopen(fd, "wb");
  if (!file_) {
    failWith(errno);
    ::close(fd);
    discard();
    return false;
  }
  ok_ = true;
  return true;
}

bool SafeFile::write(const void* data, std::size_t n) {
  if (!ok_ || !file_) return ok_ = false;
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

bool SafeFile::commit() {
  if (!file_) return false;
  bool good = ok_;
  if (good && (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0)) good = failWith(errno);
  if (std::fclose(file_) != 0) good = failWith(errno);
  file_ = nullptr;
  if (faults && faults->failClose) good = false;
  if (good && faults && faults->failRename) good = false;
  if (good && std::rename(temp_.c_str(), target_.c_str()) != 0) good = failWith(errno);
  if (!good) {
    discard();
    return false;
  }
  temp_.clear();
  ok_ = false;
  return true;
}

void SafeFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
  ok_ = false;
}
