// Saving the patch table over a file: what counts as a patch file, and what a save leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "midi_builder.h"
#include "scratch.h"
#include "storage/patch_file.h"
#include "storage/patch_target.h"

TEST(PatchTarget, WhatCountsAsAPatchFile) {
  struct Case {
    const char* name;
    std::string text;
    bool patchFile;
  };
  // Text passes if it has no section at all or only the patch section, in whatever case and with
  // spaces inside the brackets. A second section is enough to fail it. The binary case gives its
  // length, 10 + 7 + 1 + 1 = 19, because a string built from the literal alone would end at the
  // zero byte.
  const Case cases[] = {
      {"empty", "", true},
      {"comments only", "; my set\n\n", true},
      {"a patch file", "[Patches]\r\nName0=Grand\r\n", true},
      {"section in other case", "; set\n[ patches ]\nInst0=a.xi\n", true},
      {"another section too", "[Patches]\nName0=x\n[Config]\nQuantize=1\n", false},
      {"the settings file", "[Config]\nQuantize=1\n", false},
      {"plain text", "shopping list\n", false},
      {"binary", std::string("[Patches]\nName0=a\0b\n", 19), false},
      {"XI header", "Extended Instrument: lead\x1a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPatchFileText(c.text), c.patchFile) << c.name;
}

TEST(PatchTarget, SaveLeavesAFileOfAnotherKindAndThePatchFileAlone) {
  ScratchDir dir;
  auto s = std::make_unique<ConvSettings>();
  setStartupSettings(*s);
  setField(s->patchConfigFile, "gm.mxp");
  SmfBuilder().track({{0, {0x90, 60, 100}}, {96, {60, 0}}, {0, smf::endOfTrack()}})
      .write(dir.file("song.mid"));
  const std::string midi = readFileText(dir.file("song.mid"));
  // The target is judged by its content before the save, so the song keeps its bytes and the
  // record keeps its path.
  EXPECT_EQ(patchTargetKind(dir.file("song.mid")), PatchTarget::NotPatchFile);
  EXPECT_EQ(savePatchesTo(dir.file("song.mid"), *s), PatchSave::NotPatchFile);
  EXPECT_EQ(readFileText(dir.file("song.mid")), midi);
  EXPECT_EQ(fieldText(s->patchConfigFile), "gm.mxp");

  EXPECT_EQ(patchTargetKind(dir.file("new.mxp")), PatchTarget::Missing);
  EXPECT_EQ(savePatchesTo(dir.file("new.mxp"), *s), PatchSave::Written);
  EXPECT_EQ(patchTargetKind(dir.file("new.mxp")), PatchTarget::PatchFile);
  // The two spellings differ as text, so sameFile has to look at the file they lead to.
  EXPECT_TRUE(sameFile(dir.file("new.mxp"), dir.path() + "/./new.mxp"));
  EXPECT_FALSE(sameFile(dir.file("new.mxp"), dir.file("song.mid")));
}
