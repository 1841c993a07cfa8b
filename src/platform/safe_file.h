// A file written all or nothing: the bytes go to a temporary file in the target's folder, which
// replaces the target only when every write, the close and the rename succeeded. A target that
// is a symbolic link keeps the link: the file it points at is the one replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class SafeFile {
public:
  SafeFile() = default;
  ~SafeFile();  // an uncommitted file is discarded
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  bool open(const std::string& target);  // false if no temporary file can be made there
  bool write(const void* data, std::size_t n);  // the first failure sticks
  bool ok() const { return ok_; }
  bool commit();   // close and rename over the target; false (and nothing left) on any failure
  void discard();  // remove the temporary file; the target stays as it was

private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
  uint64_t written_ = 0;
  bool ok_ = false;
};

// Injected failures for tests: a write that would pass byte failAtByte fails (-1: never), and the
// close or the rename fails when asked. Null (the default) injects nothing.
struct WriteFaults {
  int64_t failAtByte = -1;
  bool failClose = false;
  bool failRename = false;
};
void setWriteFaults(const WriteFaults* faults);

// The system's reason (an errno value) for the first failure of the last file this thread
// opened with SafeFile, or 0 when there was none or it has no system reason.
int lastWriteError();
