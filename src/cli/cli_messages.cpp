#include "cli/cli_messages.h"

#include <cstdio>

std::string messageLine(const std::string& file, const std::string& text,
                        const std::string& reason) {
  std::string line = std::string(kProgramName) + ": ";
  if (!file.empty()) line += file + ": ";
  line += text;
  if (!reason.empty()) line += ": " + reason;
  return line;
}

void printMessage(const std::string& file, const std::string& text, const std::string& reason) {
  std::fprintf(stderr, "%s\n", messageLine(file, text, reason).c_str());
}

std::string shownName(const std::string& file) {
  return file == "-" ? "standard input" : file;
}
