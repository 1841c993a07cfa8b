// The drum kit's further parts and the further kits in a patch file: read up to the first gap,
// found beside the patch file when relative, and written so that no part of an older kit stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch_builder.h"
#include "scratch.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"
#include "work_dir.h"

// The patch path and the working directory are chosen so that a bare near.xi names nothing from
// where the test runs: the working directory is the parent of set/. The reader joins the relative
// entry to the patch file's own folder and gives back set/near.xi, while the absolute entry passes
// unchanged. DrumPart4 is absent, so DrumPart5 must not be reached.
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
  // One part replaces three: new.xi goes to DrumPart2 and the later keys stay in the file with
  // empty values. An empty value ends the list just as a missing key does, so reading back gives
  // one part.
  ASSERT_TRUE(writeDrumParts(patch, {"new.xi"}));
  EXPECT_EQ(readDrumParts(patch), (std::vector<std::string>{"new.xi"}));
  std::string text = readFileText(patch);
  EXPECT_NE(text.find("Name0=Piano\n"), std::string::npos);
  EXPECT_NE(text.find("DrumPart3=\n"), std::string::npos);
  EXPECT_EQ(text.find("DrumPart5"), std::string::npos) << "keys the file lacks are not added";
  EXPECT_FALSE(writeDrumParts(patch, std::vector<std::string>(8, "x.xi"))) << "at most 7 parts";
}

// The kits are set out of order to show that the result is sorted by program, 16 before 25.
// DrumKit16Part3 is missing, which cuts kit 16 to one part. DrumKit8 is empty, so its Part2 has no
// kit to belong to, and 128 lies past the last program, 127.
TEST(DrumPartsFile, FurtherKitsAreReadByProgramWithTheirParts) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("set"));
  writeFileText(dir.file("set/k16.xi"), "x");
  PatchBuilder().drumInst("kit.xi").set("DrumPart2", "kit-2.xi")
      .set("DrumKit25", "/abs/k25.xi").set("DrumKit16", "k16.xi")
      .set("DrumKit16Part2", "/abs/k16-2.xi").set("DrumKit16Part4", "after-a-gap.xi")
      .set("DrumKit8", "").set("DrumKit8Part2", "no-kit.xi").set("DrumKit128", "out.xi")
      .write(dir.file("set/gm.mxp"));
  ScopedWorkDir elsewhere{dir.path()};
  std::vector<DrumKitFiles> kits = readDrumKits("set/gm.mxp");
  ASSERT_EQ(kits.size(), 2u);
  EXPECT_EQ(kits[0].program, 16);
  EXPECT_EQ(kits[0].inst, "set/k16.xi");
  EXPECT_EQ(kits[0].parts, (std::vector<std::string>{"/abs/k16-2.xi"}));
  EXPECT_EQ(kits[1].program, 25);
  EXPECT_TRUE(kits[1].parts.empty());
  EXPECT_EQ(readDrumParts("set/gm.mxp"), (std::vector<std::string>{"kit-2.xi"}));
  EXPECT_TRUE(readDrumKits("set/missing.mxp").empty());
}

TEST(DrumPartsFile, WritingKitsEmptiesThoseOfAnOlderSetAndRefusesBadKits) {
  ScratchDir dir;
  std::string patch = dir.file("gm.mxp");
  PatchBuilder().name(0, "Piano").set("DrumPart2", "p2.xi").set("DrumKit8", "room.xi")
      .set("DrumKit16", "old16.xi").set("DrumKit16Part2", "old16-2.xi")
      .set("DrumKit16Part3", "old16-3.xi").write(patch);
  // The kits are passed as 16 then 1 and read back as 1 then 16. Kit 8 is not in the new set, so
  // its key is emptied, and so is the third part of kit 16, which now has only two files.
  ASSERT_TRUE(writeDrumKits(patch, {{16, "k16.xi", {"k16-2.xi"}}, {1, "k1.xi", {}}}));
  std::vector<DrumKitFiles> kits = readDrumKits(patch);
  ASSERT_EQ(kits.size(), 2u);
  EXPECT_EQ(kits[0].program, 1);
  EXPECT_EQ(kits[1].inst, "k16.xi");
  EXPECT_EQ(kits[1].parts, (std::vector<std::string>{"k16-2.xi"}));
  std::string text = readFileText(patch);
  EXPECT_NE(text.find("Name0=Piano\n"), std::string::npos);
  EXPECT_NE(text.find("DrumPart2=p2.xi\n"), std::string::npos) << "kit 0's keys are its own";
  EXPECT_NE(text.find("DrumKit8=\n"), std::string::npos);
  EXPECT_NE(text.find("DrumKit16Part3=\n"), std::string::npos);
  EXPECT_EQ(text.find("DrumKit2"), std::string::npos) << "keys the file lacks are not added";

  const std::string before = readFileText(patch);
  // One broken rule for each entry: program 0, program 128, a kit without an instrument, program 5
  // given twice, and eight further parts. A refusal must come before the file is touched, which
  // the comparison after the loop checks.
  const std::vector<std::vector<DrumKitFiles>> refused{
      {{0, "k0.xi", {}}}, {{128, "k.xi", {}}}, {{5, "", {}}},
      {{5, "a.xi", {}}, {5, "b.xi", {}}}, {{5, "a.xi", std::vector<std::string>(8, "x.xi")}}};
  for (const std::vector<DrumKitFiles>& bad : refused) EXPECT_FALSE(writeDrumKits(patch, bad));
  EXPECT_EQ(readFileText(patch), before);
}

TEST(DrumPartsFile, ASetsPatchFileInOneWriteIsWhatTheStepsWrite) {
  ScratchDir dir;
  ConvSettings table;
  setField(table.name[0], "Grand");
  setField(table.inst[0], "gm000.xi");
  setField(table.drumInst, "drums.xi");
  DrumFiles drums{{"drums2.xi"}, {{8, "drums-k8.xi", {"drums-k8-2.xi"}}}};
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an older set" : "a new patch file");
    std::string steps = dir.file("steps.mxp"), once = dir.file("once.mxp");
    // Both files start from the same state in each round, absent or with the same older set, so a
    // difference in the final text can only come from the way they were written.
    for (const std::string& patch : {steps, once}) {
      std::filesystem::remove(patch);
      if (!existed) continue;
      PatchBuilder().name(1, "Kept").set("DrumPart3", "old3.xi").set("DrumKit16", "old16.xi")
          .set("RelativeToPatchFile", "1").write(patch);
    }
    // The whole text is compared, so the order of these steps matters: table, kit parts, further
    // kits, then the path flag. Keys the file lacks have to appear in the same order from the
    // single write.
    ASSERT_TRUE(MergePatchFile(steps, table, 32));
    ASSERT_TRUE(writeDrumParts(steps, drums.parts));
    ASSERT_TRUE(writeDrumKits(steps, drums.kits));
    ASSERT_TRUE(writePatchPathsRelative(steps, false));
    ASSERT_TRUE(writeSetPatchFile(once, table, 32, &drums, false));
    EXPECT_EQ(readFileText(once), readFileText(steps));
  }
  // Kits the steps refuse leave the file as it was, the table too.
  std::string patch = dir.file("once.mxp");
  const std::string before = readFileText(patch);
  DrumFiles bad{{}, {{0, "k0.xi", {}}}};
  // The table is changed as well, so that a write which stored the table before it looked at the
  // kits would show up as Name0=Other.
  setField(table.name[0], "Other");
  EXPECT_FALSE(writeSetPatchFile(patch, table, 32, &bad, false));
  EXPECT_EQ(readFileText(patch), before);
}
