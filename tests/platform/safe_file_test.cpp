#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
  // The same faults where the file system has no unnamed temporary files.
  WriteFaults namedFirst{0, false, false, true}, namedLater{4, false, false, true},
      namedClose{-1, true, false, true}, namedRename{-1, false, true, true};
  for (const WriteFaults* faults : {&firstWrite, &laterWrite, &close, &rename, &namedFirst,
                                    &namedLater, &namedClose, &namedRename}) {
    SCOPED_TRACE(faults->namedOnly ? "named" : "unnamed");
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

// Both kinds of temporary file: nothing of it shows under any name before the commit, and it
// leaves nothing but the target behind, whether the target existed or not.
TEST(SafeFile, NoTemporaryNameIsLeftBehind) {
  for (bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named" : "unnamed");
    ScratchDir dir;
    WriteFaults faults;
    faults.namedOnly = namedOnly;
    setWriteFaults(&faults);
    for (const char* text : {"first", "second"}) {
      SafeFile f;
      ASSERT_TRUE(f.open(dir.file("out.bin")));
      writeText(f, text);
      std::size_t shown = dir.entries().size();
      EXPECT_EQ(shown, (namedOnly ? 1u : 0u) + (text[0] == 's' ? 1u : 0u));
      ASSERT_TRUE(f.commit());
      EXPECT_EQ(readFileText(dir.file("out.bin")), text);
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
    }
    setWriteFaults(nullptr);
  }
}

// A written file never keeps the setuid, setgid or sticky bit of the file it replaces.
TEST(SafeFile, SpecialModeBitsAreNotCarriedOver) {
  ScratchDir dir;
  const std::string path = dir.file("tool");
  for (mode_t mode : {04755, 02750, 01644, 06711}) {
    writeFileText(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    SafeFile f;
    ASSERT_TRUE(f.open(path));
    writeText(f, "new");
    ASSERT_TRUE(f.commit());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode & 0777) << std::oct << mode;
  }
}

namespace {
constexpr uid_t kFolderOwner = 54321;  // users of the test, made by chown (the test runs as root)
constexpr uid_t kPlanter = 54322;

void plantLink(const std::string& to, const std::string& link, uid_t owner) {
  ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0) << link;
  if (owner != geteuid()) {
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
  }
}

std::string linkText(const std::string& link) {
  char buf[4096];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}
}  // namespace

// Links are followed where the kernel's protected-link rule follows them: not in a sticky,
// world-writable folder when the link belongs to another user than the writer and the folder's
// owner. A refused or dangling link is left as it is, and so is the file it points at.
TEST(SafeFile, LinksAreFollowedOnlyWhereTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  ScratchDir dir;
  const std::string shared = dir.file("shared"), privy = dir.file("private");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
  ASSERT_EQ(mkdir(privy.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("victims").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string folder;
    uid_t owner;     // of the link
    bool followed;   // the victim is replaced, the link kept
    const char* refusal;
  };
  const Case cases[] = {
      {"another user's link in a shared folder", shared, kPlanter, false, "another user's"},
      {"the writer's own link there", shared, geteuid(), true, ""},
      {"the folder owner's link there", shared, kFolderOwner, true, ""},
      {"another user's link in a private folder", privy, kPlanter, true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string victim = dir.file("victims/v" + std::to_string(n));
    std::string link = c.folder + "/song" + std::to_string(n++) + ".XM";
    writeFileText(victim, "victim");
    plantLink(victim, link, c.owner);
    SafeFile f;
    bool opened = f.open(link);
    EXPECT_EQ(opened, c.followed);
    EXPECT_NE(f.refusal().find(c.refusal), std::string::npos) << f.refusal();
    if (opened) {
      writeText(f, "module");
      EXPECT_TRUE(f.commit());
    }
    EXPECT_EQ(readFileText(victim), c.followed ? "module" : "victim");
    EXPECT_EQ(linkText(link), victim);
  }
  // A link to a folder is a link too: the file is not written into the folder it points at.
  plantLink(dir.file("victims"), shared + "/dir", kPlanter);
  SafeFile f;
  EXPECT_FALSE(f.open(shared + "/dir/new.XM"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("victims/new.XM")));
}

TEST(SafeFile, ADanglingLinkIsRefusedNotReplaced) {
  ScratchDir dir;
  for (const char* to : {"missing.XM", "nowhere/missing.XM"}) {
    SCOPED_TRACE(to);
    std::filesystem::remove(dir.file("song.XM"));
    ASSERT_EQ(symlink(to, dir.file("song.XM").c_str()), 0);
    SafeFile f;
    EXPECT_FALSE(f.open(dir.file("song.XM")));
    EXPECT_NE(f.refusal().find("symbolic link to a missing file"), std::string::npos)
        << f.refusal();
    EXPECT_EQ(linkText(dir.file("song.XM")), to);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.XM"});
  }
  // A loop of links is refused too.
  ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
  ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
  SafeFile f;
  EXPECT_FALSE(f.open(dir.file("a")));
  EXPECT_FALSE(f.refusal().empty());
}

// Whose the new file is. A file of another user keeps its owner where we may give it (root
// may), and a file that was not ours, or a second name of one, never passes its group and
// other write bits on: a world-writable file planted at the target does not make the new
// file writable by everyone.
TEST(SafeFile, AReplacedFileKeepsItsOwnerAndNeverGainsWriteBits) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const uid_t user = 65534;
  struct Case {
    uid_t owner;
    mode_t mode;
    bool hardLink;
    mode_t expected;
  } cases[] = {
      {user, 0666, false, 0644},  // planted, world-writable
      {user, 0640, false, 0640},  // a user's own file that root rewrites
      {0, 0666, true, 0644},      // ours, but with a second name elsewhere
      {0, 0664, false, 0664},     // ours alone: kept as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ScratchDir dir;
    const std::string target = dir.file("t.xm");
    writeFileText(target, "old");
    ASSERT_EQ(chown(target.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (c.hardLink) std::filesystem::create_hard_link(target, dir.file("other"));
    SafeFile f;
    ASSERT_TRUE(f.open(target));
    ASSERT_TRUE(f.write("new", 3));
    ASSERT_TRUE(f.commit());
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.owner);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
}

// Existing::Keep names the file only where no file has the name, in one step; a file that
// came first stays, and the commit fails with EEXIST, leaving nothing.
TEST(SafeFile, KeepingAnExistingTargetIsDecidedAtTheCommit) {
  for (bool named : {false, true}) {
    ScratchDir dir;
    WriteFaults faults;
    faults.namedOnly = named;
    setWriteFaults(&faults);
    const std::string target = dir.file("t.xm");
    SafeFile a, b;
    ASSERT_TRUE(a.open(target, SafeFile::Existing::Keep));
    ASSERT_TRUE(b.open(target, SafeFile::Existing::Keep));
    ASSERT_TRUE(a.write("first", 5) && b.write("second", 6));
    EXPECT_TRUE(a.commit());
    EXPECT_FALSE(b.commit());
    EXPECT_EQ(lastWriteError(), EEXIST);
    setWriteFaults(nullptr);
    EXPECT_EQ(readFileText(target), "first");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.xm"});
  }
}
