// Runs a program of the project as a process: its folder, arguments, environment and standard
// streams are the test's, so that nothing of the machine it runs on gets in.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessOutcome {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;  // standard output (empty when it went to stdoutFile)
  std::string err;
};

struct ProcessSetup {
  std::string cwd = {};
  std::vector<std::string> args = {};
  // Set in the child after PATH=cwd, HOME=<cwd>/no-home, no XDG_CONFIG_HOME, XDG_CACHE_HOME=
  // <cwd>/cache and no system SoundFont; an empty value unsets the variable.
  std::vector<std::pair<std::string, std::string>> env = {};
  std::string stdinFile = "/dev/null";
  std::string stdoutFile = {};  // empty: captured into out
};

ProcessOutcome runProcess(const char* program, const ProcessSetup& setup);

// Starts the program with standard output into a pipe (or into setup.stdoutFile, an existing
// file, when given) and standard error into errFile; the pipe's read end is given back in
// reader, or closed at once when reader is null (every write to the pipe then fails with
// EPIPE). Answers the child's pid.
int startProcess(const char* program, const ProcessSetup& setup, const std::string& errFile,
                 int* reader);
// Waits for the child: its exit status, or -1 when a signal ended it.
int waitProcess(int pid);

// Runs the program with its standard input, output and error on one pseudo-terminal (80
// columns), as a user at a terminal runs it; `out` gets everything it wrote there. With an
// `interruptAt` text, SIGINT is sent once that text has reached the terminal; `status` is then
// 128 + the signal when the program ended by it.
ProcessOutcome runOnTerminal(const char* program, const ProcessSetup& setup,
                             const std::string& interruptAt = "");
