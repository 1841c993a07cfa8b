/*
 * Switches the process-wide current folder and PATH, and restores both on destruction.
 */
#include "work_dir.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/directory.h"

ScopedWorkDir::ScopedWorkDir(const std::string& dir, const std::string& path)
    : oldDir_(currentDirectory()) {
  const char* old = std::getenv("PATH");
  hadPath_ = old != nullptr;
  if (old) oldPath_ = old;
  // Comes before setenv, so a throw leaves PATH untouched; the destructor would not run then.
  if (!setCurrentDirectory(dir)) throw std::runtime_error("cannot enter " + dir);
  setenv("PATH", path.c_str(), 1);
}

ScopedWorkDir::~ScopedWorkDir() {
  setCurrentDirectory(oldDir_);
  if (hadPath_) {
    setenv("PATH", oldPath_.c_str(), 1);
  } else {
    unsetenv("PATH");
  }
}
