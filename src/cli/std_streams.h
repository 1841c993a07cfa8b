// Standard input as a MIDI file and standard output as a module file. The readers and the
// writer work on named regular files; these helpers give them one and copy the result.
#pragma once

#include <optional>
#include <string>

// Reads all of standard input into an anonymous file in memory (at most kMaxStdinBytes) and
// answers a path that opens it, or nothing, with errno set, when that fails.
constexpr long long kMaxStdinBytes = 256ll << 20;
std::optional<std::string> standardInputAsFile();
// A pipe named by a path (a FIFO, "/dev/stdin" on a pipe, a shell's "<(...)") read the same way;
// a FIFO without a writer reads as empty, without waiting.
bool isPipe(const std::string& path);
std::optional<std::string> pipeAsFile(const std::string& path);

// A private temporary folder for a module bound for standard output; removed with what it
// holds when the object goes.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Copies the file to standard output; answers 0 or the errno of the failure.
int copyToStandardOutput(const std::string& path);
