/*
 * Collects profile lines in memory through chained calls and renders them as one section. The
 * typed setters of PatchBuilder and SettingsBuilder only form the key and the text, then go
 * through set, so they share its replacing of earlier values. write ends a chain, as it returns
 * nothing.
 */
#include "patch_builder.h"

#include "scratch.h"
#include "storage/settings_file.h"

ProfileBuilder& ProfileBuilder::set(const std::string& key, const std::string& value) {
  for (auto& line : lines_) {
    // Raw lines are stored with an empty key, so setting a real key never replaces one, even if
    // its text looks like that key.
    if (line.first == key) {
      line.second = key + "=" + value;
      return *this;
    }
  }
  lines_.emplace_back(key, key + "=" + value);
  return *this;
}

ProfileBuilder& ProfileBuilder::raw(const std::string& line) {
  lines_.emplace_back(std::string(), line);
  return *this;
}

std::string ProfileBuilder::text() const {
  std::string out = "[" + section_ + "]\n";
  for (const auto& line : lines_) out += line.second + "\n";
  return out;
}

void ProfileBuilder::write(const std::string& path) const { writeFileText(path, text()); }

PatchBuilder& PatchBuilder::name(int program, const std::string& text) {
  set("Name" + std::to_string(program), text);
  return *this;
}

PatchBuilder& PatchBuilder::inst(int program, const std::string& path) {
  set("Inst" + std::to_string(program), path);
  return *this;
}

PatchBuilder& PatchBuilder::drumChan(int channel) {
  set("DrumChan", std::to_string(channel));
  return *this;
}

PatchBuilder& PatchBuilder::drumInst(const std::string& path) {
  set("DrumInst", path);
  return *this;
}

SettingsBuilder& SettingsBuilder::value(const std::string& key, int number) {
  set(key, std::to_string(number));
  return *this;
}

SettingsBuilder& SettingsBuilder::patchConfigFile(const std::string& path) {
  set("PatchConfigFile", path);
  return *this;
}

// Cflags1 is formatted from mask 0 on, Cflags2 from mask 8 on.
SettingsBuilder& SettingsBuilder::masks(const uint32_t (&cflags)[16]) {
  set("Cflags1", formatMaskKey(cflags));
  set("Cflags2", formatMaskKey(cflags + 8));
  return *this;
}
