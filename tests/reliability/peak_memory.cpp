/*
 * Runs the operation in a forked child, which sends its answer and memory growth through a pipe to
 * the parent, which then reaps it.
 */
#include "peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

PeakMemory measurePeak(const std::function<bool()>& op, unsigned timeoutSeconds) {
  PeakMemory result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(timeoutSeconds);
    // A child's peak starts at its size at the fork, so the difference is the operation's own.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    bool answer = op();
    getrusage(RUSAGE_SELF, &after);
    long report[2] = {answer ? 1 : 0, after.ru_maxrss - before.ru_maxrss};
    ssize_t n = write(fds[1], report, sizeof report);
    // _exit skips the exit handlers and stdio buffers inherited from the parent process.
    _exit(n == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  // Unless the parent drops its own write end first, read would never see end of file when the
  // child dies without reporting.
  close(fds[1]);
  long report[2] = {0, 0};
  ssize_t n = pid > 0 ? read(fds[0], report, sizeof report) : -1;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  result.finished = n == static_cast<ssize_t>(sizeof report) && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
  result.answer = report[0] != 0;
  result.growthKib = report[1];
  return result;
}
