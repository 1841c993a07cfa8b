/*
 * Checks the path helpers: splitting and joining on strings alone, the folder test against real
 * entries in a scratch folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path.h"
#include "scratch.h"

// The split points that differ between a bare name, a name under the root and a nested one.
TEST(Path, SplitsAtTheLastSlash) {
  struct Case {
    const char* path;
    // Keeps its slash, so folder plus name gives the path back: "a/b/" and "song.mid".
    const char* folder;
    const char* name;
    // Drops that slash, except at the root, where nothing would be left; without a slash it is
    // ".".
    const char* parent;
  } cases[] = {
      {"song.mid", "", "song.mid", "."},
      {"/song.mid", "/", "song.mid", "/"},
      {"a/b/song.mid", "a/b/", "song.mid", "a/b"},
      {"a/b/", "a/b/", "", "a/b"},
      {"", "", "", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(parentFolder(c.path), c.parent) << c.path;
  }
}

TEST(Path, JoinsWithOneSlash) {
  EXPECT_EQ(joinPath("a", "b"), "a/b");
  EXPECT_EQ(joinPath("a/", "b"), "a/b");
  EXPECT_EQ(joinPath("/", "b"), "/b");
  // No slash here: "/b" would move a relative name to the root.
  EXPECT_EQ(joinPath("", "b"), "b");
}

TEST(Path, TellsFoldersFromFilesAndLinks) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("link"));
  EXPECT_TRUE(isDirectory(dir.file("sub")));
  EXPECT_TRUE(isDirectory(dir.file("link")));
  std::ofstream(dir.file("file")) << "x";
  EXPECT_FALSE(isDirectory(dir.file("file")));
  // False also covers a missing path, so it doesn't prove a file exists.
  EXPECT_FALSE(isDirectory(dir.file("missing")));
}
