/*
 * Runs shell commands through a pipe, collecting their standard output, and uses that to have an
 * external program save a window as a PNG.
 */
#include "screenshot.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 256> buffer{};
  std::string text;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) text += buffer.data();
  int status = pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal has no exit status; it gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string screenshotPath(const std::string& name) {
  return std::string(TOLVAN_SCREENSHOTS) + "/" + name + ".png";
}

bool screenshot(unsigned long window, const std::string& name) {
  return runCommand(std::string(TOLVAN_IMPORT) + " -window " + std::to_string(window) + " " +
                    screenshotPath(name)) == 0;
}
