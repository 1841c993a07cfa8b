// One section of a profile file, opened by file name as the framework's profile object is: a
// bare name is found by the bare-name search. Writes are gathered in memory and written out
// together by flush(), all or nothing, into the file as it stands then (read anew under its
// folder's lock); it then holds exactly what writing the keys one at a time, in the same order,
// would have left in it, also when another program wrote other keys in the meantime.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile_file.h"

class Profile {
public:
  Profile(std::string section, const std::string& fileName);

  int getInt(std::string_view key, int fallback) const;
  std::string getString(std::string_view key, std::string_view fallback) const;
  void writeString(std::string_view key, std::string_view value);
  void writeInt(std::string_view key, int value);

  // Writes the gathered keys to the file. False, leaving the file as it was, when it cannot be
  // written, or when it exists but could not be read (its other lines would be lost).
  bool flush();

  const std::string& path() const { return path_; }
  ProfileFile::Status status() const { return status_; }

private:
  std::string section_;
  std::string path_;
  ProfileFile file_;
  ProfileFile::Status status_;
  std::vector<std::pair<std::string, std::string>> pending_;  // keys written since the flush
};
