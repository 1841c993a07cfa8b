// Leftover temporary files: a dead run's are removed, a live run's are kept, whichever way it
// names them, and nothing else in the folder is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/safe_file.h"
#include "platform/stale_temps.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {
int openFolder(const std::string& path) { return ::open(path.c_str(), O_PATH | O_DIRECTORY); }
}  // namespace

TEST(StaleTemps, OnlyUnlockedTemporaryFilesOfTheFormAreRemoved) {
  ScratchDir dir;
  writeFileText(dir.file(".tolvan-dead01"), "a dead run's module");
  writeFileText(dir.file(".tolvan-live01"), "a live run's module");
  int live = ::open(dir.file(".tolvan-live01").c_str(), O_RDONLY);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  // Names of another form, a folder and a link of the form: none is a temporary file.
  for (const char* name : {".tolvan-notes.txt", ".tolvan-abc", ".tolvan.lock", "song.xm"}) {
    writeFileText(dir.file(name), name);
  }
  fs::create_directory(dir.file(".tolvan-folder"));
  fs::create_symlink("song.xm", dir.file(".tolvan-link01"));

  int folder = openFolder(dir.path());
  EXPECT_EQ(removeStaleTemps(folder), 1);
  EXPECT_FALSE(fs::exists(dir.file(".tolvan-dead01")));
  EXPECT_EQ(readFileText(dir.file(".tolvan-live01")), "a live run's module");
  for (const char* name : {".tolvan-notes.txt", ".tolvan-abc", ".tolvan.lock", "song.xm",
                           ".tolvan-folder", ".tolvan-link01"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.file(name)))) << name;
  }
  ::close(live);  // the live run ends without removing its file: it is a dead run's now
  EXPECT_EQ(removeStaleTemps(folder), 1);
  EXPECT_FALSE(fs::exists(dir.file(".tolvan-live01")));
  ::close(folder);
}

// One thread clears the folder over and over while others write and commit files there, with
// unnamed and with named temporary files: every file is committed whole.
TEST(StaleTemps, CleaningUpBesideLiveWritersLosesNoFile) {
  for (bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named" : "unnamed");
    ScratchDir dir;
    WriteFaults faults;
    faults.namedOnly = namedOnly;
    setWriteFaults(&faults);
    std::atomic<bool> writing{true};
    std::thread cleaner([&] {
      int folder = openFolder(dir.path());
      while (writing) removeStaleTemps(folder);
      ::close(folder);
    });
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < 150; ++i) {
          std::string name = dir.file("m" + std::to_string(w) + "-" + std::to_string(i % 3));
          std::string text(1000 + i, static_cast<char>('a' + w));
          SafeFile f;
          bool good = f.open(name) && f.write(text.data(), text.size()) && f.commit() &&
                      readFileText(name) == text;
          if (!good) ++failed;
        }
      });
    }
    for (std::thread& t : writers) t.join();
    writing = false;
    cleaner.join();
    setWriteFaults(nullptr);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(dir.entries().size(), 12u);
  }
}
