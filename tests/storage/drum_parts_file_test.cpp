// The drum kit's further parts in a patch file: read up to the first gap, found beside the patch
// file when relative, and written so that no part of an older kit stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch_builder.h"
#include "scratch.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"
#include "work_dir.h"

TEST(DrumPartsFile, ReadUpToTheFirstGapAndBesideThePatchFile) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("set"));
  writeFileText(dir.file("set/near.xi"), "x");
  PatchBuilder().drumInst("kit.xi").set("DrumPart2", "/abs/two.xi").set("DrumPart3", "near.xi")
      .set("DrumPart5", "after-a-gap.xi").write(dir.file("set/gm.mxp"));
  ScopedWorkDir elsewhere{dir.path()};
  EXPECT_EQ(readDrumParts("set/gm.mxp"),
            (std::vector<std::string>{"/abs/two.xi", "set/near.xi"}));
  EXPECT_TRUE(readDrumParts("set/missing.mxp").empty());
}

TEST(DrumPartsFile, WritingEmptiesTheKeysOfAnOlderKitAndKeepsTheRest) {
  ScratchDir dir;
  std::string patch = dir.file("gm.mxp");
  PatchBuilder().name(0, "Piano").set("DrumPart2", "a.xi").set("DrumPart3", "b.xi")
      .set("DrumPart4", "c.xi").write(patch);
  ASSERT_TRUE(writeDrumParts(patch, {"new.xi"}));
  EXPECT_EQ(readDrumParts(patch), (std::vector<std::string>{"new.xi"}));
  std::string text = readFileText(patch);
  EXPECT_NE(text.find("Name0=Piano\n"), std::string::npos);
  EXPECT_NE(text.find("DrumPart3=\n"), std::string::npos);
  EXPECT_EQ(text.find("DrumPart5"), std::string::npos) << "keys the file lacks are not added";
  EXPECT_FALSE(writeDrumParts(patch, std::vector<std::string>(8, "x.xi"))) << "at most 7 parts";
}
