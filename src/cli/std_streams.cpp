#include "cli/std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
}  // namespace

namespace {
// Everything the descriptor gives, in an anonymous file in memory; see standardInputAsFile.
std::optional<std::string> streamAsFile(int from) {
  // The descriptor stays open for the whole run: the path names it.
  int fd = memfd_create("tolvan-stdin", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[65536];
  long long total = 0;
  while (true) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return "/proc/self/fd/" + std::to_string(fd);
    total += n;
    if (total > kMaxStdinBytes) {
      errno = EFBIG;
      break;
    }
    if (!writeAll(fd, buf, static_cast<std::size_t>(n))) break;
  }
  int error = errno;
  ::close(fd);
  errno = error;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> standardInputAsFile() { return streamAsFile(STDIN_FILENO); }

bool isPipe(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

std::optional<std::string> pipeAsFile(const std::string& path) {
  // Opened without waiting for a writer; a FIFO that has none then reads as empty at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::optional<std::string> copy = streamAsFile(fd);
  int error = errno;
  ::close(fd);
  errno = error;
  return copy;
}

TempFolder::TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvan-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

int copyToStandardOutput(const std::string& path) {
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  char buf[65536];
  int error = 0;
  while (error == 0) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    if (!writeAll(STDOUT_FILENO, buf, static_cast<std::size_t>(n))) error = errno ? errno : EIO;
  }
  ::close(in);
  return error;
}
