// Copying a file's bytes into an all-or-nothing file: between ordinary writes, from any offset,
// from a file on the same file system and from one on another (where the kernel cannot copy
// within the file system), and with a source that ends early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/safe_file.h"
#include "scratch.h"

namespace {
// 300 KB of bytes that differ from their neighbours, larger than the writer's buffer.
std::vector<uint8_t> sourceBytes() {
  std::vector<uint8_t> bytes(300 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Source folders: beside the target, and in memory when this machine has /dev/shm.
std::vector<std::unique_ptr<ScratchDir>> sourceFolders() {
  std::vector<std::unique_ptr<ScratchDir>> folders;
  folders.push_back(std::make_unique<ScratchDir>());
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) {
    const char* old = std::getenv("TMPDIR");
    std::string keep = old ? old : "";
    setenv("TMPDIR", "/dev/shm", 1);
    folders.push_back(std::make_unique<ScratchDir>());
    if (old) {
      setenv("TMPDIR", keep.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  return folders;
}
}  // namespace

TEST(FileCopy, CopiesTheBytesBetweenWritesFromAnyFolder) {
  const std::vector<uint8_t> src = sourceBytes();
  ScratchDir out;
  struct Case {
    const char* name;
    uint64_t offset, length;
    uint64_t copied;  // fewer than length when the source ends first
  };
  const Case cases[] = {
      {"whole file", 0, src.size(), src.size()},
      {"from an offset", 4321, 100000, 100000},
      {"nothing", 17, 0, 0},
      {"past the end", src.size() - 10, 4000000000u, 10},
  };
  for (const auto& folder : sourceFolders()) {
    std::string source = folder->file("source.bin");
    writeFileBytes(source, src);
    int in = ::open(source.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + folder->path());
      SafeFile f;
      ASSERT_TRUE(f.open(out.file("copy.bin")));
      ASSERT_TRUE(f.write("head", 4));
      EXPECT_EQ(f.copyFrom(in, c.offset, c.length), c.copied);
      EXPECT_TRUE(f.ok());
      ASSERT_TRUE(f.write("tail", 4));
      ASSERT_TRUE(f.commit());
      std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
      expected.insert(expected.end(), src.begin() + static_cast<long>(c.offset),
                      src.begin() + static_cast<long>(c.offset + c.copied));
      expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
      EXPECT_EQ(readFileBytes(out.file("copy.bin")), expected);
      EXPECT_EQ(lseek(in, 0, SEEK_CUR), 0);  // the source's own position stays where it was
    }
    ::close(in);
  }
}

TEST(FileCopy, AFailingCopyLeavesNothing) {
  ScratchDir dir;
  writeFileBytes(dir.file("source.bin"), sourceBytes());
  writeFileText(dir.file("out.bin"), "older");
  int in = ::open(dir.file("source.bin").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  const WriteFaults faults{5000, false, false};
  setWriteFaults(&faults);
  SafeFile f;
  ASSERT_TRUE(f.open(dir.file("out.bin")));
  ASSERT_TRUE(f.write("head", 4));
  f.copyFrom(in, 0, 100000);
  setWriteFaults(nullptr);
  EXPECT_FALSE(f.ok());
  EXPECT_FALSE(f.write("more", 4));  // the failure sticks
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(readFileText(dir.file("out.bin")), "older");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.bin", "source.bin"}));
  ::close(in);
}
