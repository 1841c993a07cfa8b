/*
 * Checks the order in which a bare file name is looked up: current directory, program directory,
 * then the PATH entries from left to right. The fixture makes the folders cwd, p1 and p2, and the
 * tests put files there and compare the path found. Current directory and PATH belong to the whole
 * process, so both are saved before they change.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/directory.h"
#include "scratch.h"

namespace {
// Runs a test in a scratch folder with a PATH of its own, and puts both back afterwards.
class BareNameSearch : public ::testing::Test {
protected:
  void SetUp() override {
    oldDir_ = currentDirectory();
    const char* path = std::getenv("PATH");
    // Copied at once, since the setenv below may invalidate the pointer from getenv.
    oldPath_ = path ? path : "";
    for (const char* sub : {"cwd", "p1", "p2"}) std::filesystem::create_directory(dir_.file(sub));
    ASSERT_TRUE(setCurrentDirectory(dir_.file("cwd")));
    setenv("PATH", (dir_.file("p1") + ":" + dir_.file("p2")).c_str(), 1);
  }
  void TearDown() override {
    setCurrentDirectory(oldDir_);
    setenv("PATH", oldPath_.c_str(), 1);
  }
  ScratchDir dir_;
  std::string oldDir_, oldPath_;
};
}  // namespace

TEST_F(BareNameSearch, CurrentDirectoryThenProgramThenPath) {
  // The process id keeps runs apart that share the real program directory.
  const std::string name = "tolvan-search-" + std::to_string(getpid()) + ".ini";
  EXPECT_EQ(findBareName(name), dir_.file("cwd") + "/" + name);  // found nowhere: created here

  // Files appear from the last place searched to the first, so each new one must win over those
  // already there.
  writeFileText(dir_.file("p2/" + name), "");
  EXPECT_EQ(findBareName(name), dir_.file("p2/" + name));
  writeFileText(dir_.file("p1/" + name), "");
  EXPECT_EQ(findBareName(name), dir_.file("p1/" + name));

  const std::string besideProgram = programDirectory() + "/" + name;
  writeFileText(besideProgram, "");
  EXPECT_EQ(findBareName(name), besideProgram);
  writeFileText(dir_.file("cwd/" + name), "");
  EXPECT_EQ(findBareName(name), dir_.file("cwd/" + name));
  // This file lies outside the scratch folder and needs its own removal.
  std::remove(besideProgram.c_str());

  EXPECT_EQ(findBareName("sub/" + name), "sub/" + name);  // not a bare name: used as it is
}

TEST_F(BareNameSearch, SkipsFoldersAndKnowsItsDirectories) {
  // The folder comes earlier on PATH than the file, so a mere existence check would pick it.
  std::filesystem::create_directory(dir_.file("p1/TOLVAN-DIR.INI"));
  writeFileText(dir_.file("p2/TOLVAN-DIR.INI"), "");
  EXPECT_EQ(findBareName("TOLVAN-DIR.INI"), dir_.file("p2/TOLVAN-DIR.INI"));

  setenv("PATH", (":" + dir_.file("p1")).c_str(), 1);
  std::vector<std::string> dirs = bareNameSearchDirs();
  // Two fixed places plus two PATH entries; the repeated cwd is kept.
  ASSERT_EQ(dirs.size(), 4u);
  EXPECT_EQ(dirs[0], dir_.file("cwd"));
  EXPECT_EQ(dirs[1], programDirectory());
  EXPECT_EQ(dirs[2], dir_.file("cwd"));  // an empty PATH entry is the current directory
  EXPECT_EQ(dirs[3], dir_.file("p1"));
  EXPECT_FALSE(programDirectory().empty());
}

TEST_F(BareNameSearch, ChangesTheCurrentDirectory) {
  EXPECT_EQ(currentDirectory(), dir_.file("cwd"));
  EXPECT_TRUE(setCurrentDirectory(dir_.file("p1")));
  EXPECT_EQ(currentDirectory(), dir_.file("p1"));
  EXPECT_FALSE(setCurrentDirectory(dir_.file("none")));
  EXPECT_FALSE(setCurrentDirectory(""));
  // Neither failed change moved the process out of p1.
  EXPECT_EQ(currentDirectory(), dir_.file("p1"));
}
