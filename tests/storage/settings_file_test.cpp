/*
 * Checks how the converter's settings travel between a ConvSettings record and TOLVAN.INI. Most
 * tests write an INI file by builder, by hand or through WriteSettingsFile, load it with
 * ReadSettingsFile into a fresh record, and compare fields or exact file text. The fixture's
 * scratch folder is the current directory, so where the file is looked for and created depends on
 * the directory and PATH at the moment of the call. Later tests bring in the patch file named by
 * the settings, the extension keys and the dialog's normalization.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "patch_builder.h"
#include "platform/directory.h"
#include "platform/safe_file.h"
#include "scratch.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"
#include "work_dir.h"

namespace {
// The default text of one Cflags key: eight masks of eight hex digits, each 0xFFFFFFFF.
const std::string kAllF(64, 'f');

// The usual starting point for write tests: a test changes a few fields, and the others must come
// out with their start-up values.
std::unique_ptr<ConvSettings> startupRecord() {
  auto s = std::make_unique<ConvSettings>();
  setStartupSettings(*s);
  return s;
}

// A record whose settings fields hold values no default has.
std::unique_ptr<ConvSettings> scribbledRecord() {
  // Every byte becomes 0x5a, so a 16-bit field reads 0x5a5a and a mask 0x5a5a5a5a. A field that
  // the code under test forgets to set then fails the comparison instead of passing by chance.
  auto s = std::make_unique<ConvSettings>();
  std::memset(s.get(), 0x5a, sizeof *s);
  setField(s->patchConfigFile, "stale.mxp");
  return s;
}

// Each test runs in a scratch folder that is the start-up directory, with a PATH of its own.
class SettingsFile : public ::testing::Test {
protected:
  // Must stay declared before work_, whose initializer calls dir_.path(). Members are destroyed in
  // reverse order, so work_ also ends while dir_ still exists.
  ScratchDir dir_;
  ScopedWorkDir work_{dir_.path(), dir_.path() + "/nothing-here"};
};
}  // namespace

TEST_F(SettingsFile, MissingFileGivesEveryDefault) {
  // Starts from scribbled values, so the defaults checked below can only come from
  // ReadSettingsFile itself.
  auto s = scribbledRecord();
  ReadSettingsFile(*s);
  EXPECT_EQ(s->quantize, 0);
  EXPECT_EQ(s->roundDown, 0);
  EXPECT_EQ(s->channels, 0);
  for (int16_t flag : {s->tempo, s->pan, s->volume, s->expression, s->pitch, s->modulation})
    EXPECT_EQ(flag, 1);
  EXPECT_EQ(s->optimization, 3);
  for (uint32_t mask : s->cflags) EXPECT_EQ(mask, 0xFFFFFFFFu);
  EXPECT_EQ(fieldText(s->patchConfigFile), "gm.mxp");
  EXPECT_TRUE(dir_.entries().empty());  // reading creates nothing
}

TEST_F(SettingsFile, WritesEveryKeyInOrderInTheStartupDirectory) {
  auto s = startupRecord();
  s->quantize = 2;
  s->roundDown = 1;
  s->channels = 12;
  s->pitch = 0;
  s->optimization = 1;
  setField(s->patchConfigFile, "/sets/My Set.mxp");
  ASSERT_TRUE(WriteSettingsFile(*s));
  // Comparing the whole text pins the key order, the "\n" line ends and the absence of extra
  // lines, which a search for single keys would miss.
  EXPECT_EQ(readFileText(dir_.file("TOLVAN.INI")),
            "[Config]\nQuantize=2\nRoundDown=1\nChannels=12\nTempo=1\nPan=1\nVolume=1\n"
            "Expression=1\nPitch=0\nModulation=1\nOptimization=1\n"
            "PatchConfigFile=/sets/My Set.mxp\nCflags1=" + kAllF + "\nCflags2=" + kAllF + "\n");
  // A second, scribbled record proves that the values come back from the file and not from s.
  auto back = scribbledRecord();
  ReadSettingsFile(*back);
  EXPECT_EQ(back->quantize, 2);
  EXPECT_EQ(back->roundDown, 1);
  EXPECT_EQ(back->channels, 12);
  EXPECT_EQ(back->pitch, 0);
  EXPECT_EQ(back->tempo, 1);
  EXPECT_EQ(back->optimization, 1);
  EXPECT_EQ(fieldText(back->patchConfigFile), "/sets/My Set.mxp");
}

TEST_F(SettingsFile, ChannelMaskLayout) {
  auto s = startupRecord();
  // Bit 0 stands for the first XM channel, so clearing the top four of 32 bits drops the last four
  // channels.
  s->cflags[0] = 0x0FFFFFFF;  // MIDI channel 1 without the last four XM channels
  s->cflags[8] = 0x1;         // MIDI channel 9: the first XM channel only
  s->cflags[3] = 0;
  s->cflags[5] = 0xFFFF;
  s->cflags[12] = 0x80000000;
  s->cflags[15] = 0x12345678;
  ASSERT_TRUE(WriteSettingsFile(*s));
  std::string text = readFileText(dir_.file("TOLVAN.INI"));
  // Each mask takes eight characters, lower-case hex padded on the left with blanks: 0x0FFFFFFF
  // gives one blank and seven f, 0 gives seven blanks and "0", 0xFFFF four blanks and "ffff".
  // Masks 0 to 7 go to Cflags1 and 8 to 15 to Cflags2, without separators.
  EXPECT_NE(text.find("\nCflags1= fffffff" + std::string(16, 'f') + "       0ffffffff    ffff" +
                      std::string(16, 'f') + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nCflags2=       1ffffffff" + std::string(16, 'f') + "80000000" +
                      std::string(16, 'f') + "12345678\n"),
            std::string::npos);
  // The Cflags1 value now begins with a blank that belongs to mask 0. A reader that trimmed it
  // would shift every later field by one character, which the loop below would show.
  auto back = scribbledRecord();
  ReadSettingsFile(*back);
  for (int m = 0; m < kMidiChannels; ++m) EXPECT_EQ(back->cflags[m], s->cflags[m]) << m;
}

TEST_F(SettingsFile, EmptyPatchPathSurvivesARestart) {
  auto s = startupRecord();
  std::string message;
  // The failed load also empties patchConfigFile in the record, and that empty path is what gets
  // written next.
  EXPECT_FALSE(readStartupPatchFile(*s, message));  // no gm.mxp here
  ASSERT_TRUE(WriteSettingsFile(*s));
  EXPECT_NE(readFileText(dir_.file("TOLVAN.INI")).find("\nPatchConfigFile=\n"), std::string::npos);
  auto next = startupRecord();
  ReadSettingsFile(*next);
  EXPECT_EQ(fieldText(next->patchConfigFile), "");  // not the default
  EXPECT_FALSE(readStartupPatchFile(*next, message));
  // The two blanks are right: the empty path stands between them.
  EXPECT_EQ(message, "Patch file -  doesn't exist");
}

TEST_F(SettingsFile, HandEditedValuesAreClamped) {
  struct Case {
    const char* key;
    const char* value;
    // A pointer to member lets each row name the field it checks, so one loop serves all keys.
    int16_t ConvSettings::*field;
    int16_t expected;
  };
  // Quantize accepts 0 to 3 and Channels 0 to 32; anything outside becomes 0. RoundDown turns
  // every non-zero number into 1, while Tempo keeps its 7. Numbers are read past leading blanks up
  // to the first other character, so "  8 channels" is 8, and text without a number is 0. Large
  // values stop at 32767, because merely dropping the upper bits could turn a non-zero number such
  // as 65536 into 0.
  const Case cases[] = {
      {"Quantize", "3", &ConvSettings::quantize, 3},
      {"Quantize", "4", &ConvSettings::quantize, 0},
      {"Quantize", "-1", &ConvSettings::quantize, 0},
      {"Quantize", "x", &ConvSettings::quantize, 0},
      {"RoundDown", "2", &ConvSettings::roundDown, 1},
      {"RoundDown", "-1", &ConvSettings::roundDown, 1},
      {"RoundDown", "", &ConvSettings::roundDown, 0},
      {"Channels", "5", &ConvSettings::channels, 5},  // odd counts stay
      {"Channels", "32", &ConvSettings::channels, 32},
      {"Channels", "33", &ConvSettings::channels, 0},
      {"Channels", "-2", &ConvSettings::channels, 0},
      {"Channels", "  8 channels", &ConvSettings::channels, 8},
      {"Tempo", "7", &ConvSettings::tempo, 7},
      {"Pan", "0", &ConvSettings::pan, 0},
      {"Volume", "100000", &ConvSettings::volume, 32767},  // stays non-zero in 16 bits
      {"Optimization", "6", &ConvSettings::optimization, 6},
  };
  for (const Case& c : cases) {
    SettingsBuilder().set(c.key, c.value).write(dir_.file("TOLVAN.INI"));
    // A fresh record for each row, so no result carries over from the row before.
    auto s = scribbledRecord();
    ReadSettingsFile(*s);
    EXPECT_EQ((*s).*c.field, c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(SettingsFile, MaskFieldsThatAreNotHexadecimal) {
  struct Case {
    std::string value;
    uint32_t first, second, last;  // masks 0, 1 and 7 of the key
  };
  // The value is cut into fields of eight characters, and a field that is not wholly a number
  // becomes all ones without disturbing its neighbours: "     1 x" fails as a whole, yet the zeros
  // after it still read as 0. Blanks on either side of the digits are accepted, as is a 0x prefix:
  // "   0x1ff" fills exactly the first field, and "FFFFFFFF" is the second. A blank field counts
  // as not a number.
  const Case cases[] = {
      {"zzzzzzzz" + std::string(56, '0'), 0xFFFFFFFF, 0, 0},
      {"     1 x" + std::string(56, '0'), 0xFFFFFFFF, 0, 0},
      {"ff", 0xFF, 0xFFFFFFFF, 0xFFFFFFFF},  // fields past the end of a short value
      {"", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {"   0x1ffFFFFFFFF" + std::string(48, '1'), 0x1ff, 0xFFFFFFFF, 0x11111111},
      {"1       " + std::string(48, ' ') + "       2", 1, 0xFFFFFFFF, 2},
  };
  for (const Case& c : cases) {
    SettingsBuilder().set("Cflags1", c.value).write(dir_.file("TOLVAN.INI"));
    auto s = scribbledRecord();
    ReadSettingsFile(*s);
    EXPECT_EQ(s->cflags[0], c.first) << '"' << c.value << '"';
    EXPECT_EQ(s->cflags[1], c.second) << '"' << c.value << '"';
    EXPECT_EQ(s->cflags[7], c.last) << '"' << c.value << '"';
    EXPECT_EQ(s->cflags[8], 0xFFFFFFFFu);  // Cflags2 missing: its default
  }
}

TEST_F(SettingsFile, HandMadeFileKeepsItsOtherLines) {
  const std::string other = "; settings of the converter\r\n[Window]\r\nX=10\r\n\r\n";
  // "[CONFIG]" and "pan" differ in case from what the writer produces, so this also covers
  // matching section and key names without regard to case.
  writeFileText(dir_.file("TOLVAN.INI"), other + "[CONFIG]\r\npan=0\r\n; end\r\n");
  auto s = startupRecord();
  ReadSettingsFile(*s);
  EXPECT_EQ(s->pan, 0);
  s->pan = 1;
  ASSERT_TRUE(WriteSettingsFile(*s));
  // The existing pan line is changed in place and keeps its spelling and position. The missing
  // keys follow it in their usual order, ahead of the closing comment, and take over the file's
  // "\r\n" line ends.
  EXPECT_EQ(readFileText(dir_.file("TOLVAN.INI")),
            other + "[CONFIG]\r\npan=1\r\nQuantize=0\r\nRoundDown=0\r\nChannels=0\r\nTempo=1\r\n"
                    "Volume=1\r\nExpression=1\r\nPitch=1\r\nModulation=1\r\nOptimization=3\r\n"
                    "PatchConfigFile=gm.mxp\r\nCflags1=" + kAllF + "\r\nCflags2=" + kAllF +
                    "\r\n; end\r\n");
}

TEST_F(SettingsFile, FoundOnThePathIsReadAndWrittenThere) {
  std::filesystem::create_directory(dir_.file("bin"));
  // Replaces the fixture's PATH, and must come before the read, since the scratch folder itself
  // holds no settings file.
  setenv("PATH", dir_.file("bin").c_str(), 1);
  SettingsBuilder().value("Quantize", 1).write(dir_.file("bin/TOLVAN.INI"));
  auto s = startupRecord();
  ReadSettingsFile(*s);
  EXPECT_EQ(s->quantize, 1);
  s->quantize = 3;
  ASSERT_TRUE(WriteSettingsFile(*s));
  // Writing goes back to the file that was found, and no second copy appears in the start-up
  // directory.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("TOLVAN.INI")));
  EXPECT_NE(readFileText(dir_.file("bin/TOLVAN.INI")).find("Quantize=3\n"), std::string::npos);
}

TEST_F(SettingsFile, ExitWritesInTheStartupDirectory) {
  // Must be taken before the directory changes, because writeSettingsAtExit is given this path to
  // return to.
  std::string startDir = currentDirectory();
  std::filesystem::create_directory(dir_.file("elsewhere"));
  ASSERT_TRUE(setCurrentDirectory(dir_.file("elsewhere")));  // as a file dialog would leave it
  auto s = startupRecord();
  ASSERT_TRUE(writeSettingsAtExit(startDir, *s));
  EXPECT_EQ(currentDirectory(), startDir);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("TOLVAN.INI")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("elsewhere/TOLVAN.INI")));
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
  const std::string old = SettingsBuilder().value("Quantize", 2).text();
  auto s = startupRecord();
  // One fault for each stage of a write: the first write, part-way through, closing, and renaming.
  WriteFaults firstWrite{0, false, false}, midway{40, false, false}, close{-1, true, false},
      rename{-1, false, true};
  for (const WriteFaults* faults : {&firstWrite, &midway, &close, &rename}) {
    writeFileText(dir_.file("TOLVAN.INI"), old);
    setWriteFaults(faults);
    EXPECT_FALSE(WriteSettingsFile(*s));
    // Lifted here so that the failures expected after the loop come from the paths used there and
    // not from a leftover fault.
    setWriteFaults(nullptr);
    EXPECT_EQ(readFileText(dir_.file("TOLVAN.INI")), old);
    // The listing would reveal a temporary file left behind by the failed write.
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"TOLVAN.INI"});
  }
  EXPECT_FALSE(WriteSettingsFile(*s, dir_.file("TOLVAN.INI/x.ini")));  // folder is a file

  // A folder in the settings file's place is neither read nor replaced.
  std::filesystem::remove(dir_.file("TOLVAN.INI"));
  std::filesystem::create_directory(dir_.file("TOLVAN.INI"));
  EXPECT_FALSE(WriteSettingsFile(*s));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("TOLVAN.INI")));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"TOLVAN.INI"});
}

TEST_F(SettingsFile, StartupLoadReadsSettingsThenTheirPatchFile) {
  PatchBuilder().name(0, "Piano").drumChan(4).write(dir_.file("Set.mxp"));
  // The settings have to be read first, as they name the patch file to load.
  SettingsBuilder().value("Channels", 8).patchConfigFile("Set.mxp").write(dir_.file("TOLVAN.INI"));
  auto s = scribbledRecord();
  std::string message;
  ASSERT_TRUE(loadStartupSettings(*s, message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(s->channels, 8);
  EXPECT_EQ(fieldText(s->patchConfigFile), "Set.mxp");  // as stored, not lower-cased
  EXPECT_EQ(fieldText(s->name[0]), "Piano");
  // The patch file names only patch 0, so the scribbled bytes in the other names must have been
  // cleared.
  EXPECT_EQ(fieldText(s->name[1]), "");
  EXPECT_EQ(s->drumChan, 4);

  std::filesystem::remove(dir_.file("TOLVAN.INI"));  // defaults: gm.mxp, which is not here
  auto t = scribbledRecord();
  EXPECT_FALSE(loadStartupSettings(*t, message));
  EXPECT_EQ(message, "Patch file - gm.mxp doesn't exist");
  EXPECT_EQ(fieldText(t->patchConfigFile), "");
  EXPECT_EQ(fieldText(t->name[0]), "");
  // The last entry is checked so that a reset stopping short of the table's end is noticed.
  EXPECT_EQ(fieldText(t->inst[127]), "");
  EXPECT_EQ(t->drumChan, 10);
}

// The extension keys: read with the others, written back when on or already in the file, so
// that a file that never named one keeps exactly its lines.
TEST_F(SettingsFile, ExtensionKeysAreReadKeptAndWrittenBack) {
  auto s = startupRecord();
  ASSERT_TRUE(WriteSettingsFile(*s, Extensions{}));
  std::string plain = readFileText(dir_.file("TOLVAN.INI"));
  EXPECT_EQ(plain.find("Tempo=1\n") != std::string::npos, true);
  EXPECT_EQ(plain.find("ExactTempo"), std::string::npos);

  SettingsBuilder().value("ExactTempo", 1).value("TailChannels", 4).value("OutputRate", 44100)
      .value("NoteDelay", 0).value("BendRange", 7).write(dir_.file("TOLVAN.INI"));
  Extensions x;
  ReadExtensionSettings(x);
  EXPECT_TRUE(x.on(Ext::ExactTempo));
  EXPECT_EQ(x.get(Ext::TailChannels), 4);
  EXPECT_EQ(x.get(Ext::OutputRate), 44100);
  EXPECT_FALSE(x.on(Ext::BendRange));  // a switch holds 1 or 0
  EXPECT_FALSE(x.on(Ext::SustainPedal));

  // ExactTempo is now off but its key is in the file, so it is written as 0. SustainPedal is new
  // to the file and gets a line because it is on.
  x.set(Ext::ExactTempo, 0);
  x.set(Ext::SustainPedal, 1);
  ASSERT_TRUE(WriteSettingsFile(*s, x));
  std::string text = readFileText(dir_.file("TOLVAN.INI"));
  // BendRange=7 was read as off, so the line is replaced by 0. VelocityCurve is neither on nor in
  // the file and stays out.
  for (const char* line : {"ExactTempo=0\n", "TailChannels=4\n", "OutputRate=44100\n",
                           "NoteDelay=0\n", "BendRange=0\n", "SustainPedal=1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  EXPECT_EQ(text.find("VelocityCurve"), std::string::npos);
  Extensions back;
  ReadExtensionSettings(back);
  EXPECT_EQ(std::memcmp(back.value, x.value, sizeof x.value), 0);

  // Writing unchanged values over the same file must reproduce it exactly, without repeated or
  // moved lines.
  ASSERT_TRUE(writeSettingsAtExit(dir_.path(), *s, back));
  EXPECT_EQ(readFileText(dir_.file("TOLVAN.INI")), text);
}

// Stricter than reading the file, which keeps 5 channels or a Tempo of 7: here odd channel counts
// drop to the even number below and switches become 1. Optimization 0x7E ends as 2, the value of
// its low two bits, and Quantize 9 falls back to 0.
TEST(Normalize, LeavesTheRecordAsTheDialogsControlsWould) {
  auto s = std::make_unique<ConvSettings>();
  setStartupSettings(*s);
  s->channels = 5;
  s->pan = 7;
  s->tempo = -1;
  s->optimization = 0x7E;
  s->quantize = 9;
  normalizeAsDialog(*s);
  EXPECT_EQ(s->channels, 4);
  EXPECT_EQ(s->pan, 1);
  EXPECT_EQ(s->tempo, 1);
  EXPECT_EQ(s->optimization, 2);
  EXPECT_EQ(s->quantize, 0);
  s->channels = 1;
  normalizeAsDialog(*s);
  EXPECT_EQ(s->channels, 0);  // the list's first entry, Auto
}
