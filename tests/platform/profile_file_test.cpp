#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/profile.h"
#include "platform/profile_file.h"
#include "platform/safe_file.h"
#include "scratch.h"

namespace {
using namespace std::string_literals;

const std::string kSample =
    "; hand-made\r\n"
    "Stray=before any section\r\n"
    "[patches]\r\n"
    "NAME0=  two blanks  \r\n"
    "name0=second copy\r\n"
    "Empty=\r\n"
    "  Spaced = x\r\n"
    ";Name1=commented out\r\n"
    "Lf=only lf\n"
    "Nul=ab\0cd\r\n"
    "[Other]\r\n"
    "Name1=other section\r\n"
    "[PATCHES]\r\n"
    "Name1=second section of the name\r\n"
    "Last=no line end"s;
}  // namespace

TEST(ProfileFile, ReadsValuesAsStored) {
  ProfileFile file;
  file.loadText(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: no such key
  };
  const Case cases[] = {
      {"Patches", "name0", "  two blanks  "},  // case-insensitive, first copy, blanks kept
      {"PATCHES", "Name0", "  two blanks  "},
      {"Patches", "Empty", ""},
      {"Patches", "Spaced", " x"},  // blanks around the key go, the value keeps its own
      {"Patches", "Name1", nullptr},  // commented out here, and only the first section counts
      {"Patches", "Lf", "only lf"},
      {"Patches", "Nul", "ab"},
      {"Patches", "Last", nullptr},
      {"Other", "Name1", "other section"},
      {"Other", "Last", nullptr},
      {"", "Stray", nullptr},
      {"Missing", "Name0", nullptr},
  };
  for (const Case& c : cases) {
    auto value = file.find(c.section, c.key);
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    if (!c.expected) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.expected);
    }
  }
  EXPECT_EQ(file.getString("patches", "Missing", "dflt"), "dflt");
  EXPECT_EQ(file.getString("patches", "Empty", "dflt"), "");
  EXPECT_EQ(file.text(), kSample);  // nothing changed: every byte comes back
}

TEST(ProfileFile, IntegersReadLikeThePlatform) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"10", 10},  {"  7", 7},   {"\t-3", -3},  {"+4", 4},      {"12abc", 12}, {"abc", 0},
      {"", 0},     {"-", 0},     {" - 5", 0},   {"0x10", 0},    {"007", 7},
      {"99999999999999999999", INT_MAX},        {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(profileInt(c.text), c.expected) << '"' << c.text << '"';
  ProfileFile file;
  file.loadText("[s]\nA=abc\nB=\n");
  EXPECT_EQ(file.getInt("s", "A", 10), 0);
  EXPECT_EQ(file.getInt("s", "B", 10), 0);
  EXPECT_EQ(file.getInt("s", "C", 10), 10);
}

TEST(ProfileFile, WritingChangesOnlyTheValue) {
  ProfileFile file;
  file.loadText(
      "; comment\r\n"
      "[Config]\r\n"
      "quantize = 3\r\n"
      "Pan=0\r\n"
      "; trailing comment of the section\r\n"
      "\r\n"
      "[Other]\r\n"
      "Pan=5\r\n");
  file.writeString("CONFIG", "Quantize", "1");  // replaced in place, the file's spelling kept
  file.writeString("config", "Volume", "1");    // appended after the section's last entry
  file.writeString("Config", "Pan", "1\r\nInjected=1");  // cut at its line break
  file.writeString("New", "Key", "v");          // a new section at the end
  EXPECT_EQ(file.text(),
            "; comment\r\n"
            "[Config]\r\n"
            "quantize =1\r\n"
            "Pan=1\r\n"
            "Volume=1\r\n"
            "; trailing comment of the section\r\n"
            "\r\n"
            "[Other]\r\n"
            "Pan=5\r\n"
            "\r\n"
            "[New]\r\n"
            "Key=v\r\n");
  EXPECT_FALSE(file.find("Config", "Injected").has_value());
}

TEST(ProfileFile, WritingIntoEmptyAndUnterminatedFiles) {
  ProfileFile empty;
  empty.writeString("Config", "A", "1");
  empty.writeString("Config", "B", "");
  EXPECT_EQ(empty.text(), "[Config]\nA=1\nB=\n");

  ProfileFile open;
  open.loadText("[Config]\nA=1");
  open.writeString("Config", "B", "2");
  EXPECT_EQ(open.text(), "[Config]\nA=1\nB=2\n");

  ProfileFile header;
  header.loadText("[Config]");
  header.writeString("config", "A", "1");
  EXPECT_EQ(header.text(), "[Config]\nA=1\n");
}

// Writing keys in one go gives the same file as writing them one at a time through the
// one-shot writer, each replacing the file.
TEST(ProfileFile, BatchedWritesMatchOneAtATime) {
  const std::string start = "[b]\nx=1\n\n[A]\n; keep\nk2=old\n";
  const std::pair<const char*, const char*> writes[][2] = {
      {{"a", "k1"}, {"", "v1"}}, {{"A", "K2"}, {"", "v2"}}, {{"c", "k"}, {"", ""}},
      {{"b", "y"}, {"", "2"}},   {{"a", "k1"}, {"", "v3"}},
  };
  ScratchDir dir;
  writeFileText(dir.file("one.ini"), start);
  ProfileFile batch;
  batch.loadText(start);
  for (const auto& w : writes) {
    ASSERT_TRUE(writeProfileString(w[0].first, w[0].second, w[1].second, dir.file("one.ini")));
    batch.writeString(w[0].first, w[0].second, w[1].second);
  }
  EXPECT_EQ(batch.text(), readFileText(dir.file("one.ini")));
  EXPECT_EQ(getProfileString("A", "k1", "", dir.file("one.ini")), "v3");
  EXPECT_EQ(getProfileInt("B", "Y", 0, dir.file("one.ini")), 2);
}

TEST(ProfileFile, LoadAndSaveFiles) {
  ScratchDir dir;
  ProfileFile file;
  EXPECT_EQ(file.load(dir.file("none.ini")), ProfileFile::Status::Missing);
  EXPECT_EQ(file.load(dir.path()), ProfileFile::Status::Failed);  // a directory
  writeFileText(dir.file("big.ini"), std::string(kProfileFileLimit + 1, ';'));
  EXPECT_EQ(file.load(dir.file("big.ini")), ProfileFile::Status::Failed);

  file.loadText("");
  file.writeString("S", "K", "V");
  ASSERT_TRUE(file.save(dir.file("new.ini")));  // creates the file
  EXPECT_EQ(readFileText(dir.file("new.ini")), "[S]\nK=V\n");
  EXPECT_EQ(file.load(dir.file("new.ini")), ProfileFile::Status::Loaded);
  EXPECT_EQ(file.getString("s", "k", ""), "V");

  // A file that exists but cannot be read is never replaced by the one-shot writer.
  EXPECT_FALSE(writeProfileString("S", "K", "V", dir.path()));
  EXPECT_FALSE(writeProfileString("S", "K", "V", dir.file("big.ini")));
  EXPECT_EQ(readFileText(dir.file("big.ini")).size(), kProfileFileLimit + 1);
}

TEST(ProfileFile, FailedSaveKeepsTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("keep.ini");
  const std::string old = "[S]\nK=old\n";
  ProfileFile file;
  file.loadText(old);
  file.writeString("S", "K", "new value");
  WriteFaults atFirstByte{0, false, false}, midway{5, false, false}, onClose{-1, true, false},
      onRename{-1, false, true};
  for (const WriteFaults* faults : {&atFirstByte, &midway, &onClose, &onRename}) {
    writeFileText(path, old);
    setWriteFaults(faults);
    EXPECT_FALSE(file.save(path));
    setWriteFaults(nullptr);
    EXPECT_EQ(readFileText(path), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.ini"});  // no temporary file left
  }
  writeFileText(dir.file("plain"), "x");
  EXPECT_FALSE(file.save(dir.file("plain") + "/keep.ini"));  // its folder is a regular file
  EXPECT_TRUE(file.save(path));
  EXPECT_EQ(readFileText(path), "[S]\nK=new value\n");
}

// Files of random profile-like bytes come back byte for byte, and a key written into them reads
// back as written while every key of another section keeps its value.
TEST(ProfileFile, RandomFilesSurviveLoadAndWrite) {
  const char alphabet[] = {'[', ']', '=', ';', ' ', '\t', '\r', '\n', '\0', 'a', 'A', 'b', 'x'};
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 500; ++round) {
    std::string text;
    std::size_t length = next() % 200;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[next() % sizeof alphabet];
    ProfileFile file;
    file.loadText(text);
    ASSERT_EQ(file.text(), text);
    std::optional<std::string> other = file.find("b", "a");
    file.writeString("A", "ax", "new\nline");
    EXPECT_EQ(file.find("a", "AX"), std::optional<std::string>("new"));
    EXPECT_EQ(file.find("b", "a"), other);
    ProfileFile again;
    again.loadText(file.text());
    EXPECT_EQ(again.find("a", "AX"), std::optional<std::string>("new")) << text;
    EXPECT_EQ(again.find("b", "a"), other) << text;
  }
}

TEST(ProfileFile, SavingThroughALinkKeepsTheLink) {
  ScratchDir dir;
  writeFileText(dir.file("real.ini"), "[S]\nK=old\n");
  std::filesystem::create_symlink("real.ini", dir.file("link.ini"));
  ASSERT_TRUE(writeProfileString("S", "K", "new", dir.file("link.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
  EXPECT_EQ(readFileText(dir.file("real.ini")), "[S]\nK=new\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.ini", "real.ini"}));
}

// Eight processes each write 25 keys of their own into one file, one read-modify-write per key,
// half of them through the gathered writes of Profile: the lock makes every write see the
// others', so all 200 keys are there at the end, and no temporary file is left. Also in a
// folder that can be written but not read (0333), where the lock cannot open the folder itself;
// as root the writers run as nobody there, since root reads every folder.
TEST(ProfileFile, ConcurrentWritersKeepEachOthersKeys) {
  for (mode_t folderMode : {mode_t(0755), mode_t(0333)}) {
    SCOPED_TRACE(folderMode);
    ScratchDir dir;
    const std::string path = dir.file("shared.ini");
    writeFileText(path, "; shared\n[S]\n");
    const uid_t nobody = 65534;
    bool drop = folderMode == 0333 && geteuid() == 0;
    if (drop) {
      ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
      ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    }
    chmod(dir.path().c_str(), folderMode);
    std::vector<pid_t> children;
    for (int w = 0; w < 8; ++w) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (drop && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        bool ok = true;
        for (int k = 0; k < 25; ++k) {
          std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
          if (w % 2 == 0) {
            ok = writeProfileString("S", key, "v", path) && ok;
          } else {
            Profile p("S", path);
            p.writeString(key, "v");
            ok = p.flush() && ok;
          }
        }
        _exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    chmod(dir.path().c_str(), 0755);
    ProfileFile file;
    ASSERT_EQ(file.load(path), ProfileFile::Status::Loaded);
    int missing = 0;
    for (int w = 0; w < 8; ++w) {
      for (int k = 0; k < 25; ++k) {
        missing += !file.find("S", "W" + std::to_string(w) + "K" + std::to_string(k));
      }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(file.text().rfind("; shared\n[S]\n", 0), 0u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.ini"});
  }
}

// A lock that cannot be taken (its file is a planted link or a FIFO) fails the write with the
// reason, the file untouched: a write without the lock could lose another writer's keys.
TEST(ProfileFile, ALockThatCannotBeTakenFailsTheWrite) {
  for (bool fifo : {false, true}) {
    ScratchDir dir;
    const std::string path = dir.file("shared.ini");
    writeFileText(path, "[S]\nK=old\n");
    if (fifo) {
      ASSERT_EQ(mkfifo(dir.file(".tolvan.lock").c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink("elsewhere", dir.file(".tolvan.lock"));
    }
    EXPECT_FALSE(writeProfileString("S", "K", "new", path));
    EXPECT_NE(lastWriteError(), 0);
    EXPECT_EQ(readFileText(path), "[S]\nK=old\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
  }
}
