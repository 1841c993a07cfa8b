/*
 * Forks a child, gives it a rebuilt environment and redirected streams, and turns the way it ended
 * into a plain number. runProcess sends output to files and reads them after the wait, so a
 * talkative program can't stall on a full pipe. startProcess returns while the child still runs,
 * and its caller has to collect it with waitProcess. runOnTerminal reads until the terminal closes
 * and only then waits. A child that can't be set up or started ends with 127, which looks like any
 * other exit status.
 */
#include "process_run.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>

#include "scratch.h"

namespace {
[[noreturn]] void execChild(const char* program, const ProcessSetup& s);

[[noreturn]] void startChild(const char* program, const ProcessSetup& s, int o,
                             const std::string& err) {
  // Relative paths are resolved here against the test's folder, since execChild changes folder
  // later. A failed open by the caller arrives as a negative o and is caught below.
  int in = open(s.stdinFile.c_str(), O_RDONLY);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
    // _exit skips the exit handlers and buffered output copied from the test process, which would
    // otherwise run twice.
    _exit(127);
  }
  execChild(program, s);
}

// In the child: the folder, the environment and the program.
[[noreturn]] void execChild(const char* program, const ProcessSetup& s) {
  if (chdir(s.cwd.c_str()) != 0) _exit(127);
  setenv("PATH", s.cwd.c_str(), 1);
  setenv("HOME", (s.cwd + "/no-home").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  setenv("XDG_CACHE_HOME", (s.cwd + "/cache").c_str(), 1);
  setenv("TOLVAN_SYSTEM_SOUNDFONTS", (s.cwd + "/no-soundfont").c_str(), 1);
  for (const auto& [name, value] : s.env) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::vector<std::string> text{program};
  text.insert(text.end(), s.args.begin(), s.args.end());
  // The pointers lead into text, which must not change from here on. execv doesn't search PATH, so
  // program has to be a path.
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program, argv.data());
  _exit(127);
}
}  // namespace

ProcessOutcome runProcess(const char* program, const ProcessSetup& setup) {
  ScratchDir io;
  std::string out = setup.stdoutFile.empty() ? io.file("out") : setup.stdoutFile;
  std::string err = io.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    startChild(program, setup, open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), err);
  }
  ProcessOutcome o;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    o.status = WEXITSTATUS(status);
  }
  if (setup.stdoutFile.empty()) o.out = readFileText(out);
  o.err = readFileText(err);
  return o;
}

int startProcess(const char* program, const ProcessSetup& setup, const std::string& errFile,
                 int* reader) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  if (!reader) close(ends[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int out = setup.stdoutFile.empty() ? ends[1] : open(setup.stdoutFile.c_str(), O_WRONLY);
    startChild(program, setup, out, errFile);
  }
  // While the parent held this write end, a reader would never see the end of the output.
  close(ends[1]);
  if (reader) *reader = ends[0];
  return pid;
}

int waitProcess(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

ProcessOutcome runOnTerminal(const char* program, const ProcessSetup& setup,
                             const std::string& interruptAt) {
  int master = -1;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) execChild(program, setup);
  ProcessOutcome o;
  if (pid < 0) return o;
  bool interrupted = interruptAt.empty();
  char buf[4096];
  while (true) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child's side is closed
    o.out.append(buf, static_cast<std::size_t>(n));
    // Searches everything received so far, so a text split over two reads is still found. The
    // signal is sent once at most.
    if (!interrupted && o.out.find(interruptAt) != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    // An interrupted child gives 128 + 2 = 130, as a shell would report it.
    if (WIFSIGNALED(status)) o.status = 128 + WTERMSIG(status);
  }
  return o;
}
