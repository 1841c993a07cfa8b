/*
 * Checks how the patch table of 128 programs and a drum kit is written to, merged into and read
 * from files, and how the save, load and startup commands build on that. The tests work on real
 * files in a scratch folder and start from the record that startupRecord gives. Saved text is
 * compared in full with what expectedPatchText builds, so key order and line ends count too.
 * Failing calls are checked from both sides: the file on disk and the record in memory must be
 * what they were before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "patch_builder.h"
#include "platform/safe_file.h"
#include "scratch.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"

namespace {
// Gives the tests a common starting record, with drum channel 10 and empty names and paths. Tests
// that expect a value to be overwritten first set it to something else, since a reader that did
// nothing could otherwise pass.
std::unique_ptr<ConvSettings> startupRecord() {
  auto s = std::make_unique<ConvSettings>();
  setStartupSettings(*s);
  return s;
}

// The text a from-scratch save of the table writes: header, then 258 key lines.
std::string expectedPatchText(const ConvSettings& s) {
  std::string text = "[Patches]\n";
  for (int i = 0; i < kPrograms; ++i) {
    text += "Name" + std::to_string(i) + "=" + std::string(fieldText(s.name[i])) + "\n";
    text += "Inst" + std::to_string(i) + "=" + std::string(fieldText(s.inst[i])) + "\n";
  }
  text += "DrumChan=" + std::to_string(s.drumChan) + "\n";
  text += "DrumInst=" + std::string(fieldText(s.drumInst)) + "\n";
  return text;
}

// Compares the raw bytes, which is stricter than comparing texts: characters left behind the end
// of a shorter string count as a difference too. Two records match only if the reader also leaves
// the unused part of a field as the startup record and setField do.
bool sameRecord(const ConvSettings& a, const ConvSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

TEST(PatchFile, EmptyTableWrites258KeysInOrder) {
  ScratchDir dir;
  auto s = startupRecord();
  ASSERT_TRUE(WritePatchFile(dir.file("gm.mxp"), *s));
  std::string text = readFileText(dir.file("gm.mxp"));
  EXPECT_EQ(text, expectedPatchText(*s));
  // One header line, 2 * 128 lines for the programs and 2 for the drums make 259.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 259);
  EXPECT_TRUE(text.starts_with("[Patches]\nName0=\nInst0=\nName1=\nInst1=\nName2=\n"));
  EXPECT_TRUE(text.ends_with("\nName127=\nInst127=\nDrumChan=10\nDrumInst=\n"));
}

TEST(PatchFile, ReadOverwritesEveryEntry) {
  ScratchDir dir;
  auto s = startupRecord();
  setField(s->name[7], "Honky-tonk");  // the file lacks Name7: it must become empty
  setField(s->inst[3], "old.xi");
  s->drumChan = 5;
  // At 4 + 300 + 3 = 307 characters this path is far longer than a name may be, so it shows that
  // names and paths have separate limits.
  std::string longPath = "/xi/" + std::string(300, 'p') + ".xi";
  PatchBuilder()
      .raw("; a comment")
      .name(0, "Acoustic Grand")
      .inst(0, "/xi/piano.xi")
      .name(1, std::string(35, 'n'))
      .inst(1, longPath)
      .set("inst2", "")
      .set("NAME3", "  Upper case key")
      .drumInst("/xi/drums.xi")
      .write(dir.file("a.mxp"));
  // Keys match whatever their case, as inst2 and NAME3 show, and spaces after the equals sign
  // belong to the value. Entries without a key in the file are reset, so nothing of an earlier
  // table shows through.
  ASSERT_TRUE(ReadPatchFile(dir.file("a.mxp"), *s));
  EXPECT_EQ(fieldText(s->name[0]), "Acoustic Grand");
  EXPECT_EQ(fieldText(s->inst[0]), "/xi/piano.xi");
  EXPECT_EQ(fieldText(s->name[1]), std::string(29, 'n'));  // 35 characters read as 29
  EXPECT_EQ(fieldText(s->inst[1]), longPath);                // paths are not cut at 79
  EXPECT_EQ(fieldText(s->inst[2]), "");
  EXPECT_EQ(fieldText(s->name[3]), "  Upper case key");
  EXPECT_EQ(fieldText(s->inst[3]), "");
  EXPECT_EQ(fieldText(s->name[7]), "");
  EXPECT_EQ(s->drumChan, 10);  // missing DrumChan
  EXPECT_EQ(fieldText(s->drumInst), "/xi/drums.xi");
}

TEST(PatchFile, DrumChannelValues) {
  struct Case {
    const char* value;  // nullptr: no DrumChan key
    int16_t expected;
  };
  // Values from 0 to 16 are taken as they are. A missing key and numbers outside that range, such
  // as 17 and -1, give 10. Text is read as far as it is a number, so 3x gives 3, and abc or an
  // empty value gives 0, not the default.
  const Case cases[] = {{nullptr, 10}, {"0", 0},    {"16", 16}, {"1", 1},  {" 9", 9},
                        {"17", 10},    {"-1", 10},  {"abc", 0}, {"", 0},   {"3x", 3}};
  ScratchDir dir;
  for (const Case& c : cases) {
    PatchBuilder b;
    b.name(0, "x");
    if (c.value) b.set("DrumChan", c.value);
    b.write(dir.file("d.mxp"));
    auto s = startupRecord();
    // 4 is the expected result of no case, so a reader that leaves the old channel in place fails
    // on each row.
    s->drumChan = 4;
    ASSERT_TRUE(ReadPatchFile(dir.file("d.mxp"), *s));
    EXPECT_EQ(s->drumChan, c.expected) << (c.value ? c.value : "(missing)");
  }
}

TEST(PatchFile, RoundTripOfAFullTable) {
  ScratchDir dir;
  auto s = startupRecord();
  for (int i = 0; i < kPrograms; ++i) {
    setField(s->name[i], "Program " + std::to_string(i));
    // The paths grow by three characters with each program and contain a space. The last has 12 +
    // 381 + 3 + 3 = 399 characters, so a buffer too short for long lines would show here.
    setField(s->inst[i], "/xi/set one/" + std::string(static_cast<std::size_t>(i) * 3, 'i') +
                             std::to_string(i) + ".xi");
  }
  // 0 is a stored value of its own. If the writer dropped it, the reader would take the key as
  // missing and give 10, and the records would differ.
  s->drumChan = 0;
  setField(s->drumInst, "/xi/kit.xi");
  ASSERT_TRUE(WritePatchFile(dir.file("full.mxp"), *s));
  EXPECT_EQ(readFileText(dir.file("full.mxp")), expectedPatchText(*s));
  auto back = startupRecord();
  ASSERT_TRUE(ReadPatchFile(dir.file("full.mxp"), *back));
  EXPECT_TRUE(sameRecord(*s, *back));
}

TEST(PatchFile, ExistingFileKeepsItsOtherLines) {
  ScratchDir dir;
  const std::string head =
      "; my patches\n"
      "[Other]\n"
      "Name0=keep me\n"
      "[patches]\n"
      "DrumInst=old kit.xi\n"
      "inst0 = old0.xi\n"
      "; a comment inside\n"
      "Name0=Old Name\n"
      "Custom=kept\n";
  const std::string tail =
      "\n"
      "; before the third\n"
      "[Third]\n"
      "x=1\n";
  writeFileText(dir.file("old.mxp"), head + tail);
  auto s = startupRecord();
  setField(s->name[0], "Piano");
  setField(s->inst[0], "piano.xi");
  setField(s->drumInst, "kit.xi");
  ASSERT_TRUE(WritePatchFile(dir.file("old.mxp"), *s));

  // Only the values inside the section change. The key's own spelling stays, as in "inst0 =", and
  // so does the order of the lines. Name0 under [Other] is not touched although the key is the
  // same.
  std::string expected =
      "; my patches\n"
      "[Other]\n"
      "Name0=keep me\n"
      "[patches]\n"
      "DrumInst=kit.xi\n"
      "inst0 =piano.xi\n"
      "; a comment inside\n"
      "Name0=Piano\n"
      "Custom=kept\n";
  for (int i = 1; i < kPrograms; ++i) {
    expected += "Name" + std::to_string(i) + "=\nInst" + std::to_string(i) + "=\n";
  }
  // DrumInst already had a line and was changed there, so of the two drum keys only DrumChan is
  // added. New keys go in after the section's last key, ahead of the blank line and the comment
  // that lead to the next section.
  expected += "DrumChan=10\n" + tail;
  EXPECT_EQ(readFileText(dir.file("old.mxp")), expected);
  auto back = startupRecord();
  ASSERT_TRUE(ReadPatchFile(dir.file("old.mxp"), *back));
  EXPECT_TRUE(sameRecord(*s, *back));
}

TEST(PatchFile, FileThatCannotBeOpened) {
  ScratchDir dir;
  auto s = startupRecord();
  setField(s->name[0], "kept");
  ConvSettings before = *s;
  // A missing file, a folder and an empty path all count as unreadable, and the record must come
  // through each byte for byte. The reset of entries may therefore not happen before the file has
  // been opened.
  EXPECT_FALSE(ReadPatchFile(dir.file("none.mxp"), *s));
  EXPECT_FALSE(ReadPatchFile(dir.path(), *s));
  EXPECT_FALSE(ReadPatchFile("", *s));
  EXPECT_TRUE(sameRecord(before, *s));

  // A file without the section is no error: everything reads as empty.
  writeFileText(dir.file("other.txt"), "no profile here\n");
  EXPECT_TRUE(ReadPatchFile(dir.file("other.txt"), *s));
  EXPECT_EQ(fieldText(s->name[0]), "");
  EXPECT_EQ(s->drumChan, 10);
}

TEST(PatchFile, FailedWriteKeepsTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("gm.mxp");
  const std::string old = PatchBuilder().name(0, "old").drumChan(3).text();
  auto s = startupRecord();
  setField(s->name[0], "new");
  WriteFaults firstWrite{0, false, false}, midway{2000, false, false}, close{-1, true, false},
      rename{-1, false, true};
  // The old file must survive whichever step fails, which requires that the new text is completed
  // elsewhere and takes the old name only at the end. The old text is put back in each round so
  // that the rounds don't depend on each other.
  for (const WriteFaults* faults : {&firstWrite, &midway, &close, &rename}) {
    writeFileText(path, old);
    setWriteFaults(faults);
    EXPECT_FALSE(WritePatchFile(path, *s));
    // The faults stay set until they are taken away, so they must be cleared here or they would
    // reach the writes of the next round and of later tests.
    setWriteFaults(nullptr);
    EXPECT_EQ(readFileText(path), old);
    // The folder listing shows that a failed save also removes its own unfinished file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"gm.mxp"});
  }
  EXPECT_FALSE(WritePatchFile(path + "/sub.mxp", *s));  // the folder is a regular file
  EXPECT_EQ(readFileText(path), old);

  if (geteuid() != 0) {  // root writes into read-only folders anyway
    // The file itself is still writable here; it is the folder that refuses new entries. The save
    // must fail rather than fall back to writing over the old file in place.
    chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(WritePatchFile(path, *s));
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readFileText(path), old);
    chmod(path.c_str(), 0);  // unreadable: its other lines cannot be kept, so it is not replaced
    EXPECT_FALSE(WritePatchFile(path, *s));
    chmod(path.c_str(), 0644);
    EXPECT_EQ(readFileText(path), old);
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"gm.mxp"});
}

TEST(PatchCommands, SavePathGetsAnExtensionWhenItsNameHasNoDot) {
  // Only the last part of the path decides. Dots in folder names don't count, so /MY.DIR/GM gets
  // the extension, while a dot at the start or the end of the name is enough to leave it alone.
  const std::pair<const char*, const char*> cases[] = {
      {"/music/gm", "/music/gm.mxp"},       {"/MY.DIR/GM", "/MY.DIR/GM.mxp"},
      {"/music/GM.MXP", "/music/GM.MXP"},   {"gm", "gm.mxp"},
      {"gm.", "gm."},                       {"/x/.hidden", "/x/.hidden"},
      {"a.b/c.d/Patches", "a.b/c.d/Patches.mxp"},
  };
  for (const auto& [chosen, stored] : cases) EXPECT_EQ(patchSavePath(chosen), stored) << chosen;
}

TEST(PatchCommands, SaveStoresThePathAsChosen) {
  ScratchDir dir;
  auto s = startupRecord();
  setField(s->name[5], "Bright");
  EXPECT_EQ(savePatchesTo(dir.file("My Set"), *s), PatchSave::Written);
  EXPECT_EQ(fieldText(s->patchConfigFile), dir.file("My Set.mxp"));  // case kept
  EXPECT_EQ(patchCaption(*s), "MIDI to XM Patches - " + dir.file("My Set.mxp"));
  EXPECT_EQ(readFileText(dir.file("My Set.mxp")), expectedPatchText(*s));

  // A write that fails keeps the patch file it came from; the table is unchanged.
  writeFileText(dir.file("plain"), "");
  // plain is a regular file, so nothing can be created below it. The path in the record may change
  // only after the write has succeeded.
  EXPECT_EQ(savePatchesTo(dir.file("plain/x.mxp"), *s), PatchSave::NotWritten);
  EXPECT_EQ(fieldText(s->patchConfigFile), dir.file("My Set.mxp"));
  EXPECT_EQ(fieldText(s->name[5]), "Bright");

  // The set's own files are never written over: an XI file of the table or a further kit
  // part, named as the patch file to save.
  writeFileText(dir.file("piano.xi"), "an instrument");
  writeFileText(dir.file("part.xi"), "a kit part");
  // part.xi is not in the table; only the current patch file names it. The save has to read that
  // file's kit keys to notice the clash, which is why patchConfigFile is set to it before each
  // attempt.
  writeFileText(dir.file("set.mxp"), "[Patches]\nDrumPart2=" + dir.file("part.xi") + "\n");
  setField(s->inst[0], dir.file("piano.xi"));
  for (const char* target : {"piano.xi", "part.xi"}) {
    setField(s->patchConfigFile, dir.file("set.mxp"));
    std::string why;
    // Neither target holds patch text, yet the answer is NotWritten with a reason and not
    // NotPatchFile, so the check against the set's own files takes precedence.
    EXPECT_EQ(savePatchesTo(dir.file(target), *s, &why), PatchSave::NotWritten) << target;
    EXPECT_NE(why.find("it is an instrument file of the set"), std::string::npos) << why;
  }
  EXPECT_EQ(readFileText(dir.file("piano.xi")), "an instrument");
  EXPECT_EQ(readFileText(dir.file("part.xi")), "a kit part");

  ConvSettings before = *s;
  EXPECT_EQ(savePatchesTo("", *s), PatchSave::Refused);
  // The name has no dot, so .mxp is added: 1 + (kPathChars - 5) + 4 gives kPathChars characters.
  // The chosen path is shorter than that, so the length has to be checked after the extension is
  // added.
  EXPECT_EQ(savePatchesTo("/" + std::string(kPathChars - 5, 'p'), *s), PatchSave::Refused);
  EXPECT_TRUE(sameRecord(before, *s));
}

// Saved under a new name, the table takes the keys of our own of the patch file it came from
// along (the set builder's tick rate and kit parts), in place of any the target held; a table
// from a file without them is saved exactly as before.
TEST(PatchCommands, SaveUnderANewNameTakesTheSetsOwnKeysAlong) {
  ScratchDir dir;
  PatchBuilder().name(0, "Grand").inst(0, "piano.xi").drumInst("drums.xi")
      .set("TickRate", "32").set("DrumPart2", "drums2.xi").set("DrumPart3", "drums3.xi")
      .set("DrumKit16", "k16.xi").write(dir.file("built.mxp"));
  PatchBuilder().name(0, "Plain").inst(0, "plain.xi").write(dir.file("plain.mxp"));
  // This target has a tick rate, one more kit part than the built set and a kit the built set
  // lacks. Each would survive a plain merge and mix two sets.
  const std::string older = PatchBuilder().raw("; another set").set("TickRate", "50")
      .set("DrumPart2", "a2.xi").set("DrumPart3", "a3.xi").set("DrumPart4", "a4.xi")
      .set("DrumKit8", "room.xi").text();
  const std::string ownKeys =
      "TickRate=32\nDrumPart2=drums2.xi\nDrumPart3=drums3.xi\nDrumKit16=k16.xi\n";
  auto s = startupRecord();

  ASSERT_TRUE(loadPatchesFrom(dir.file("built.mxp"), *s));
  EXPECT_EQ(savePatchesTo(dir.file("copy"), *s), PatchSave::Written);
  EXPECT_EQ(readFileText(dir.file("copy.mxp")), expectedPatchText(*s) + ownKeys);
  writeFileText(dir.file("older.mxp"), older);
  // The first save made copy.mxp the current file, so this one shows that the keys pass on through
  // a second save. DrumPart4 must be emptied, or a4.xi would follow the two parts of the new set.
  EXPECT_EQ(savePatchesTo(dir.file("older.mxp"), *s), PatchSave::Written);  // from copy.mxp
  EXPECT_EQ(ReadPatchTickRate(dir.file("older.mxp")), 32.0);
  EXPECT_EQ(readDrumParts(dir.file("older.mxp")),
            (std::vector<std::string>{"drums2.xi", "drums3.xi"}));
  ASSERT_EQ(readDrumKits(dir.file("older.mxp")).size(), 1u) << "kit 8 of the older set emptied";
  EXPECT_EQ(readDrumKits(dir.file("older.mxp"))[0].program, 16);
  EXPECT_TRUE(readFileText(dir.file("older.mxp")).starts_with("[Patches]\n; another set\n"));
  // Source and target are now one file. Its keys must not be cleared as leftovers of a target
  // before they have been taken over.
  EXPECT_EQ(savePatchesTo(dir.file("older.mxp"), *s), PatchSave::Written);  // the same file
  EXPECT_EQ(ReadPatchTickRate(dir.file("older.mxp")), 32.0);

  ASSERT_TRUE(loadPatchesFrom(dir.file("plain.mxp"), *s));
  EXPECT_EQ(savePatchesTo(dir.file("plain copy.mxp"), *s), PatchSave::Written);
  EXPECT_EQ(readFileText(dir.file("plain copy.mxp")), expectedPatchText(*s));
  writeFileText(dir.file("older.mxp"), older);
  // The source has none of these keys, and that absence is carried over too: the target's tick
  // rate, parts and kits no longer read back.
  EXPECT_EQ(savePatchesTo(dir.file("older.mxp"), *s), PatchSave::Written);
  EXPECT_EQ(ReadPatchTickRate(dir.file("older.mxp")), 0.0);
  EXPECT_TRUE(readDrumParts(dir.file("older.mxp")).empty());
  EXPECT_TRUE(readDrumKits(dir.file("older.mxp")).empty());

  // A table whose file is gone is saved as it stands.
  ASSERT_TRUE(loadPatchesFrom(dir.file("built.mxp"), *s));
  std::filesystem::remove(dir.file("built.mxp"));
  EXPECT_EQ(savePatchesTo(dir.file("rescued.mxp"), *s), PatchSave::Written);
  EXPECT_EQ(readFileText(dir.file("rescued.mxp")), expectedPatchText(*s));
}

TEST(PatchCommands, LoadMakesTheFileCurrent) {
  ScratchDir dir;
  PatchBuilder().name(0, "Loaded").drumChan(0).write(dir.file("SET.MXP"));
  auto s = startupRecord();
  setField(s->name[1], "gone after the load");
  ASSERT_TRUE(loadPatchesFrom(dir.file("SET.MXP"), *s));
  EXPECT_EQ(fieldText(s->patchConfigFile), dir.file("SET.MXP"));
  EXPECT_EQ(fieldText(s->name[0]), "Loaded");
  EXPECT_EQ(fieldText(s->name[1]), "");
  EXPECT_EQ(s->drumChan, 0);

  // A failed load must leave the whole record alone, the path of the current patch file included.
  ConvSettings before = *s;
  EXPECT_FALSE(loadPatchesFrom(dir.file("none.mxp"), *s));
  EXPECT_TRUE(sameRecord(before, *s));
  EXPECT_EQ(patchLoadErrorText(dir.file("none.mxp")),
            "Patch file - " + dir.file("none.mxp") + " doesn't exist");
}

TEST(PatchCommands, StartupReadOfAMissingFile) {
  ScratchDir dir;
  auto s = startupRecord();
  setField(s->patchConfigFile, dir.file("gm.mxp"));
  std::string message;
  EXPECT_FALSE(readStartupPatchFile(*s, message));
  EXPECT_EQ(message, "Patch file - " + dir.file("gm.mxp") + " doesn't exist");
  // The path is cleared after the failure, so the second call has an empty path to report, which
  // accounts for the two spaces in its message.
  EXPECT_EQ(fieldText(s->patchConfigFile), "");
  EXPECT_EQ(s->drumChan, 10);
  EXPECT_FALSE(readStartupPatchFile(*s, message));  // the empty path fails again
  EXPECT_EQ(message, "Patch file -  doesn't exist");

  PatchBuilder().name(2, "two").write(dir.file("Set.mxp"));
  setField(s->patchConfigFile, dir.file("Set.mxp"));
  message.clear();
  EXPECT_TRUE(readStartupPatchFile(*s, message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(fieldText(s->name[2]), "two");
  EXPECT_EQ(fieldText(s->patchConfigFile), dir.file("Set.mxp"));
}

TEST(PatchCommands, FileDialogPreset) {
  struct Case {
    const char* path;
    const char* dir;
    const char* file;
  };
  // The path is split after its last slash, and the slash stays with the folder. Without a slash
  // the folder is empty, and with one at the end the file is empty. The stale values show that
  // empty results are stored too.
  const Case cases[] = {
      {"/home/u/gm.mxp", "/home/u/", "gm.mxp"},
      {"gm.mxp", "", "gm.mxp"},
      {"", "", ""},
      {"/gm", "/", "gm"},
      {"sets/", "sets/", ""},
      {"/a/b/a very long name.with.dots", "/a/b/", "a very long name.with.dots"},
  };
  for (const Case& c : cases) {
    FileDialogPath data{"stale dir/", "stale.mxp"};
    SetFileDialogPath(c.path, data);
    EXPECT_EQ(data.dialogDir, c.dir) << c.path;
    EXPECT_EQ(data.dialogFile, c.file) << c.path;
  }
}

// The set builder's tick rate: written after the table, kept by a later save of the table, and
// read as 0 when it is missing or not a positive number.
TEST(PatchFile, TickRateKeyIsWrittenKeptAndRead) {
  ScratchDir dir;
  auto s = startupRecord();
  std::string path = dir.file("gm.mxp");
  ASSERT_TRUE(WritePatchFile(path, *s, 32));
  EXPECT_EQ(readFileText(path), expectedPatchText(*s) + "TickRate=32\n");
  EXPECT_EQ(ReadPatchTickRate(path), 32.0);
  setField(s->inst[0], "piano.xi");
  // Leaving out the rate means keeping the one in the file, not removing it.
  ASSERT_TRUE(WritePatchFile(path, *s));
  EXPECT_EQ(ReadPatchTickRate(path), 32.0);
  ASSERT_TRUE(WritePatchFile(path, *s, 12.5));
  EXPECT_EQ(ReadPatchTickRate(path), 12.5);
  // The whole value must be a number, so 32Hz reads as 0. This is stricter than the drum channel,
  // where 3x gives 3.
  for (const char* bad : {"", "0", "-3", "fast", "32Hz"}) {
    PatchBuilder().set("TickRate", bad).write(path);
    EXPECT_EQ(ReadPatchTickRate(path), 0.0) << bad;
  }
  EXPECT_EQ(ReadPatchTickRate(dir.file("none.mxp")), 0.0);
}
