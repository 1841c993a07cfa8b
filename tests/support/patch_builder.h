// Quick patch files and settings files for tests: the keys given, in the order given, under
// the section header, with any raw lines (comments, other sections) where they were added.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ProfileBuilder {
public:
  explicit ProfileBuilder(std::string section) : section_(std::move(section)) {}

  // A key line "key=value"; setting a key again replaces its earlier value in place.
  ProfileBuilder& set(const std::string& key, const std::string& value);
  // A line written as it stands.
  ProfileBuilder& raw(const std::string& line);
  // "[section]\n" and the lines, each ended by LF.
  std::string text() const;
  void write(const std::string& path) const;

private:
  std::string section_;
  std::vector<std::pair<std::string, std::string>> lines_;  // key (empty: raw line), text
};

class PatchBuilder : public ProfileBuilder {
public:
  PatchBuilder() : ProfileBuilder("Patches") {}
  PatchBuilder& set(const std::string& key, const std::string& value) {
    ProfileBuilder::set(key, value);
    return *this;
  }
  PatchBuilder& raw(const std::string& line) {
    ProfileBuilder::raw(line);
    return *this;
  }
  PatchBuilder& name(int program, const std::string& text);
  PatchBuilder& inst(int program, const std::string& path);
  PatchBuilder& drumChan(int channel);
  PatchBuilder& drumInst(const std::string& path);
};

class SettingsBuilder : public ProfileBuilder {
public:
  SettingsBuilder() : ProfileBuilder("Config") {}
  SettingsBuilder& set(const std::string& key, const std::string& value) {
    ProfileBuilder::set(key, value);
    return *this;
  }
  SettingsBuilder& raw(const std::string& line) {
    ProfileBuilder::raw(line);
    return *this;
  }
  SettingsBuilder& value(const std::string& key, int number);
  SettingsBuilder& patchConfigFile(const std::string& path);
  // "Cflags1" and "Cflags2" for the sixteen masks, in the file's own layout.
  SettingsBuilder& masks(const uint32_t (&cflags)[16]);
};
