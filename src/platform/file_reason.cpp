#include "platform/file_reason.h"

#include "platform/error_text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The system's text, as strerror gives it, from a call that is safe on any thread.
std::string systemReason(int error) {
  return error == 0 ? std::string() : errorText(error);
}

std::string openFailureReason(const std::string& path) {
  if (path.empty()) return "no file is named";
  // Opened without blocking, as the readers do, so that a FIFO answers at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return systemReason(errno);
  struct stat st;
  std::string reason;
  if (fstat(fd, &st) != 0) {
    reason = systemReason(errno);
  } else if (S_ISDIR(st.st_mode)) {
    reason = systemReason(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    reason = "Not a regular file";
  }
  ::close(fd);
  return reason;
}

