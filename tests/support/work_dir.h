// Makes a folder current for the life of the object, with PATH set to the given list (so that
// the bare-name search of the settings file sees nothing of the machine), and puts both back.
#pragma once

#include <string>

class ScopedWorkDir {
public:
  explicit ScopedWorkDir(const std::string& dir, const std::string& path = "");
  ~ScopedWorkDir();
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

private:
  std::string oldDir_;
  std::string oldPath_;
  bool hadPath_ = false;
};
