// A fresh folder per test, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the folder, sorted (to see that no temporary file was left), but
  // for the lock file that profile writes leave (".tolvan.lock").
  std::vector<std::string> entries() const;

private:
  std::string path_;
};

// Names of the entries in a folder, sorted, but for the lock file.
std::vector<std::string> sortedEntries(const std::string& dir);

std::vector<uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);  // false: failed
std::string readFileText(const std::string& path);
void writeFileText(const std::string& path, const std::string& text);

// The lines of a text (without their line breaks), and whether a text holds a part.
std::vector<std::string> lines(const std::string& text);
bool contains(const std::string& text, const std::string& part);
