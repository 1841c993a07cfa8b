// Shared pieces of the fuzz targets: inputs handed to path-taking readers through memory files,
// a scratch folder for written files, and checks that stop the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch.h"

// Stops the fuzzer (as a crash) with the failed condition when a property does not hold.
#define FUZZ_CHECK(cond)                                              \
  do {                                                                \
    if (!(cond)) fuzzCheckFailed(#cond, __FILE__, __LINE__);          \
  } while (0)
[[noreturn]] void fuzzCheckFailed(const char* what, const char* file, int line);

// A file that lives in memory (memfd) and is reached through a /proc/self/fd path, so readers
// that take a path see the fuzzed bytes without touching a disk.
class MemFile {
public:
  MemFile();
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  void set(const uint8_t* data, std::size_t size);  // replaces the whole content
  const char* path() const { return path_.c_str(); }

private:
  int fd_ = -1;
  std::string path_;
};

// The process's scratch folder for files the targets write: under $TOLVAN_FUZZ_TMP, else
// /dev/shm (or /tmp), made on first use and removed with its files when the process ends.
const std::string& scratchDir();
std::string scratchFile(const std::string& name);

// Settings with the program's start-up values, made once per target and never freed (a
// target's static keeps them for every input).
struct ConvSettings;
ConvSettings* newStartupSettings();
// Whole files are read and written, and the scratch folder listed (to see that a failed write left
// nothing behind), with the test support's readFileBytes, writeFileBytes and sortedEntries.

// True when libopenmpt loads the module; the counts it reports are stored when asked.
struct OpenmptCounts {
  int channels = 0;
  int patterns = 0;
  int instruments = 0;
};
bool openmptLoads(const std::vector<uint8_t>& module, OpenmptCounts* counts);
// True when libxmp loads the module too, with the same counts.
bool xmpLoads(const std::vector<uint8_t>& module, OpenmptCounts* counts);
