#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "platform/safe_file.h"
#include "scratch.h"

namespace {
bool writeText(SafeFile& f, const std::string& text) { return f.write(text.data(), text.size()); }
}  // namespace

TEST(SafeFile, CommitReplacesAndDiscardKeeps) {
  ScratchDir dir;
  const std::string path = dir.file("out.bin");
  writeFileText(path, "old");
  chmod(path.c_str(), 0640);
  {
    SafeFile f;
    ASSERT_TRUE(f.open(path));
    ASSERT_TRUE(writeText(f, "new contents"));
    EXPECT_EQ(readFileText(path), "old");  // nothing shows before the commit
    ASSERT_TRUE(f.commit());
  }
  EXPECT_EQ(readFileText(path), "new contents");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept

  {
    SafeFile f;
    ASSERT_TRUE(f.open(path));
    writeText(f, "dropped");
    f.discard();
    EXPECT_FALSE(f.commit());
  }
  {
    SafeFile f;  // never committed: the destructor drops it
    ASSERT_TRUE(f.open(path));
    writeText(f, "dropped too");
  }
  EXPECT_EQ(readFileText(path), "new contents");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
}

TEST(SafeFile, InjectedFaultsLeaveTheTargetAlone) {
  ScratchDir dir;
  const std::string path = dir.file("out.bin");
  WriteFaults firstWrite{0, false, false}, laterWrite{4, false, false}, close{-1, true, false},
      rename{-1, false, true};
  for (const WriteFaults* faults : {&firstWrite, &laterWrite, &close, &rename}) {
    writeFileText(path, "old");
    setWriteFaults(faults);
    SafeFile f;
    ASSERT_TRUE(f.open(path));
    writeText(f, "abc");
    writeText(f, "defgh");
    EXPECT_EQ(f.ok(), faults->failAtByte < 0);
    EXPECT_FALSE(f.commit());
    setWriteFaults(nullptr);
    EXPECT_EQ(readFileText(path), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
  }
}

TEST(SafeFile, RefusesTargetsThatCannotBeFiles) {
  ScratchDir dir;
  SafeFile f;
  EXPECT_FALSE(f.open(dir.path()));  // a directory
  EXPECT_FALSE(f.open(""));
  EXPECT_FALSE(f.open(dir.file("missing/out.bin")));
  writeFileText(dir.file("plain"), "x");
  EXPECT_FALSE(f.open(dir.file("plain/out.bin")));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});
}
