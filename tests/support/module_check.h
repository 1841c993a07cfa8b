// Loads an XM module in the two player libraries that trackers and players are built on
// (libopenmpt and libxmp), reads back its counts and renders some audio, so that every test that
// writes a module can show that real players accept it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct ModuleCounts {
  int channels = 0;
  int patterns = 0;     // distinct patterns stored in the file
  int orders = 0;       // song length
  int instruments = 0;
  int samples = 0;      // sample headers over all instruments
  bool operator==(const ModuleCounts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ModuleCounts& c);

// What one player made of a module.
struct PlayerReport {
  bool loaded = false;
  bool rendered = false;  // played the asked seconds (or to the song's end) without an error
  double secondsRendered = 0;
  std::string error;      // why loading or rendering failed, with the library's log
  ModuleCounts counts;
};

struct ModuleReport {
  PlayerReport openmpt;
  PlayerReport xmp;
};

ModuleReport inspectModule(const std::vector<uint8_t>& bytes, double seconds = 2.0);
ModuleReport inspectModuleFile(const std::string& path, double seconds = 2.0);

// Both players load the module, render audio without error and report exactly these counts.
::testing::AssertionResult moduleMatches(const std::vector<uint8_t>& bytes,
                                         const ModuleCounts& expected, double seconds = 2.0);
// Both players load the module and render audio without error, whatever its counts.
::testing::AssertionResult moduleRenders(const std::vector<uint8_t>& bytes, double seconds = 2.0);
::testing::AssertionResult moduleFileMatches(const std::string& path,
                                             const ModuleCounts& expected, double seconds = 2.0);
