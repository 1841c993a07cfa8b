// A file written all or nothing. The bytes go to a file without a name (O_TMPFILE) in the
// target's folder, which the kernel frees if the writer dies; only when every write and the
// sync succeeded is it given a name and renamed over the target, and the folder is synced. Where
// the file system has no unnamed files, a hidden named one (".tolvan-XXXXXX") is used instead,
// and SIGINT, SIGTERM and SIGHUP remove it before the program ends.
// A target that is a symbolic link is followed where the kernel would follow it (see
// write_target.h) and the file it points at is replaced, the link kept; elsewhere, and for a
// dangling link, the write is refused.
// The new file takes the permissions of the file it replaces without its setuid, setgid and
// sticky bits (or those a new file gets), and its owner and group where the process may give
// them (root may). A file that was not the process's own (another owner, or a link count above
// one) never passes on its group and other write bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

class SafeFile {
public:
  SafeFile() = default;
  ~SafeFile();  // an uncommitted file is discarded
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // What commit does with a file that already has the target's name.
  enum class Existing { Replace, Keep };
  // False if no temporary file can be made there. With Existing::Keep, commit links the file
  // under the target's name only where no file has it, in one step, and fails with EEXIST else.
  bool open(const std::string& target, Existing existing = Existing::Replace);
  // A file in the folder that never gets a name (for bytes bound elsewhere, such as a pipe):
  // commit only flushes it, and its bytes are read back through descriptor() until discard.
  bool openUnnamedIn(const std::string& folder);
  bool write(const void* data, std::size_t n);  // the first failure sticks
  // Appends n bytes of the open file `in` from its byte `offset` on, without moving its file
  // position: inside the kernel where it can (copy_file_range, then sendfile), else through a
  // buffer. Answers the bytes copied, fewer than n when `in` ends first; a failed write fails
  // ok() like write does.
  uint64_t copyFrom(int in, uint64_t offset, uint64_t n);
  bool ok() const { return ok_; }
  // Whether a copy asks the kernel to start writing the copied bytes at once (on by default): a
  // help to one large file, a cost to many files synced together.
  void hintWriteback(bool on) { hintWriteback_ = on; }
  bool commit();   // sync and rename over the target; false (and nothing left) on any failure
  // commit in steps, for many files committed together: finishWrite flushes what is buffered
  // and frees the buffer, syncData waits for the bytes to reach the disk, place gives the file
  // the target's name (without syncing the folder: syncFolder). A failed step discards the file.
  bool finishWrite();
  // finishWrite, then asks the kernel to start writing the file's bytes to the disk now without
  // waiting for them: a file held for a later commit while other work goes on, whose syncData
  // then finds little left to wait for.
  bool finishAndStartWriteback();
  bool syncData();
  bool place();
  int folder() const { return folder_; }
  int descriptor() const { return fd_; }
  uint64_t size() const { return written_; }
  int error() const { return error_; }  // the errno of a failed step of commit, else 0
  void discard();  // drop the temporary file; the target stays as it was
  // Why open refused the target by rule (a link it may not follow, a dangling link, no regular
  // file); empty when it was not refused, or failed for a reason of the system.
  const std::string& refusal() const { return refusal_; }

private:
  mode_t takeOver(const std::string& target);
  bool openUnnamed(mode_t mode);
  bool openNamed(mode_t mode);
  bool adopt(int fd, mode_t mode);
  bool nameUnnamed();
  bool replaceTarget();
  bool fail();


  long copyChunk(int in, uint64_t offset, std::size_t n);
  long copyThroughBuffer(int in, uint64_t offset, std::size_t n);

  // Writes are gathered into large blocks before they reach the file.
  static constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<char[]> buffer_;
  enum class CopyWay { kCopyFileRange, kSendfile, kBuffer };
  CopyWay copyWay_ = CopyWay::kCopyFileRange;
  std::FILE* file_ = nullptr;  // while writing
  int fd_ = -1;                // the file, from open to discard
  bool keepExisting_ = false;
  bool hintWriteback_ = true;
  bool neverNamed_ = false;
  bool ownerKept_ = true;      // the owner of a replaced file given to the new one, if any
  uid_t owner_ = 0;
  gid_t group_ = 0;
  int folder_ = -1;           // the target's folder
  std::string targetName_;    // the target's name in its folder
  std::string tempName_;      // the temporary file's name in the folder; empty while unnamed
  int tempSlot_ = -1;         // its slot among the names a signal removes
  uint64_t written_ = 0;
  int error_ = 0;
  bool ok_ = false;
  std::string refusal_;
};

// Injected failures for tests: a write that would pass byte failAtByte fails (-1: never), the
// close or the rename fails when asked, and namedOnly takes the named temporary file as where
// the file system has no unnamed ones. A write that would pass byte stallAtByte writes one byte
// to stallFd and then waits for a signal for good (for tests that kill a writer mid-write).
// Null (the default) injects nothing.
struct WriteFaults {
  int64_t failAtByte = -1;
  bool failClose = false;
  bool failRename = false;
  bool namedOnly = false;
  int64_t stallAtByte = -1;
  int stallFd = -1;
};
void setWriteFaults(const WriteFaults* faults);

// The system's reason (an errno value) for the first failure of the last file this thread
// opened with SafeFile, or 0 when there was none or it has no system reason (a refusal by rule
// gives EINVAL, its text is SafeFile::refusal()).
int lastWriteError();
// Sets the reason lastWriteError answers, for a failure around a SafeFile write (a lock).
void setLastWriteError(int error);

// Flushes the folder to disk (after names in it changed); false with errno on failure.
bool syncFolder(int folder);
