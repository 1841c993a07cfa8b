// Profile (INI) files: "[Section]" headers, "key=value" lines and ';' comments, read and edited
// in memory and written back whole, all or nothing. Every line that an edit does not touch is
// written back byte for byte, so a hand-made file keeps its comments, order and line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The integer a profile value stands for: optional blanks, an optional sign, then the leading
// decimal digits; no digits gives 0. Values beyond the range of int are held at its limits.
int profileInt(std::string_view text);

// The text a value is written as: everything before its first line break (or NUL), so that no
// value can add a line to the file.
std::string_view profileValueText(std::string_view value);

// Files larger than this are not read: a profile file of ours is far smaller.
constexpr std::size_t kProfileFileLimit = 4u << 20;

// Why the file at the path is too large to be read as a profile file, with the way past the
// limit; empty when it is not (or is no regular file).
std::string profileSizeProblem(const std::string& path);

class ProfileFile {
public:
  enum class Status {
    Loaded,   // the file was read
    Missing,  // there is no file at the path: the profile is empty and saving creates it
    Failed,   // the file exists but cannot be read (no regular file, unreadable, too large)
  };

  // Reads the file at the path, replacing what the object held.
  Status load(const std::string& path);
  // Takes the text of a whole file, as load would read it.
  void loadText(std::string_view text);

  // The value of the first key of that name in the first section of that name (both compared
  // without regard to case), exactly as stored except for the line end, cut at its first NUL.
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  std::string getString(std::string_view section, std::string_view key,
                        std::string_view fallback) const;
  bool hasSection(std::string_view section) const { return findSection(section) != nullptr; }
  int getInt(std::string_view section, std::string_view key, int fallback) const;

  // Sets a key: its value is replaced in place, a missing key is added after the last entry of
  // its section, a missing section is added at the end. Only the value of that one line changes.
  void writeString(std::string_view section, std::string_view key, std::string_view value);

  // The whole file as it would be written.
  std::string text() const;
  // Replaces the file at the path with text(), atomically; false (old file kept) on any failure.
  bool save(const std::string& path) const;

private:
  enum class Eol : uint8_t { None, Lf, CrLf };
  struct Line {
    std::string text;  // without its line end
    Eol eol = Eol::Lf;
  };
  struct Section {
    std::vector<Line> lines;  // lines[0] is the header, except in the part before any header
    std::string name;         // the name in brackets, lower case
    // Built when the section is first looked up: first line of each key (lower case), and the
    // line after which a new key goes.
    mutable bool indexed = false;
    mutable std::unordered_map<std::string, std::size_t> keys;
    mutable std::size_t lastEntry = 0;
  };

  const Section* findSection(std::string_view section) const;
  void indexSection(const Section& s) const;
  Section& addSection(std::string_view section);

  std::vector<Section> sections_;  // sections_[0] holds the lines before the first header
  mutable std::unordered_map<std::string, std::size_t> sectionIndex_;  // first section per name
  Eol newEol_ = Eol::Lf;  // line end of new lines: that of the file's first line
};

// A read-modify-write of the file at the path under the lock of its folder: the file is read
// anew once the lock is held, edit changes it (told whether the file existed), and it is written
// back all or nothing. So concurrent writers of one file never lose each other's keys. False,
// the file unchanged, when it exists but cannot be read, or cannot be written.
bool updateProfileFile(const std::string& path,
                       const std::function<void(ProfileFile& file, bool existed)>& edit);

// One-shot access in the manner of the platform's private-profile functions: each call reads
// the file, and each write replaces it whole. Writing to a file that exists but cannot be read
// is refused, so that its other lines are never lost.
std::string getProfileString(std::string_view section, std::string_view key,
                             std::string_view fallback, const std::string& path);
int getProfileInt(std::string_view section, std::string_view key, int fallback,
                  const std::string& path);
bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);
