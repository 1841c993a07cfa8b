/*
 * Lets code that needs named files work with streams: input is copied into an in-memory file
 * reached by a /proc/self/fd path, and a finished file is copied to standard output. streamAsFile
 * does the reading for both standard input and pipes. Failures reach the caller through errno,
 * which is therefore saved around each close.
 */
#include "cli/std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A write may take only part of the data, so this goes on from where it stopped and retries after
// a signal.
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
    // Opening this path starts at the beginning of the file, so fd needs no rewind.
    if (n == 0) return "/proc/self/fd/" + std::to_string(fd);
    total += n;
    // Input of exactly kMaxStdinBytes still passes; one byte more fails with EFBIG.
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
  // Only the open must not wait. Left non-blocking, a read could fail with EAGAIN while the writer
  // is still busy.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::optional<std::string> copy = streamAsFile(fd);
  int error = errno;
  ::close(fd);
  errno = error;
  return copy;
}

std::string streamFolder() {
  const char* tmp = std::getenv("TMPDIR");
  struct stat st;
  if (tmp && *tmp && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
  return "/tmp";
}

int copyToStandardOutput(int fd) {
  char buf[65536];
  for (off_t at = 0;;) {
    // pread keeps its own offset, so the position of fd neither matters nor moves.
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (!writeAll(STDOUT_FILENO, buf, static_cast<std::size_t>(n))) return errno ? errno : EIO;
    at += n;
  }
}
