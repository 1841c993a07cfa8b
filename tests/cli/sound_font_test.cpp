// tolvan-convert with a SoundFont in place of a patch file: the set is built once into the cache
// folder and taken from there; concurrent first runs build it once; a build cut short leaves
// nothing that is used; with no set at all the system's General MIDI bank is taken.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "process_run.h"
#include "scratch.h"

#ifdef TOLVAN_SF2XI
#include "sf2_fixture.h"

namespace fs = std::filesystem;

namespace {
// A bank with a piano (bank 0, program 0) and a standard kit (bank 128), from one sine.
Bytes bank(double period) { return loopedToneBank(period); }

Bytes song() {
  SmfTrack t{{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x99, 36, 100}},
             {96, {0x80, 60, 0}}, {0, {0x89, 36, 0}}, {0, smf::endOfTrack()}};
  return SmfBuilder().track(t).bytes();
}

class SoundFontRun : public ::testing::Test {
protected:
  SoundFontRun() {
    writeFileBytes(dir.file("bank.sf2"), bank(50));
    writeFileBytes(dir.file("SONG.MID"), song());
  }

  ProcessOutcome run(std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.begin(), {"TOLVAN_SF2XI", builder});
    return runProcess(TOLVAN_CONVERT, {dir.path(), std::move(args), std::move(env)});
  }

  // The complete sets of the cache, and everything else in it but the locks and the banks'
  // hashes.
  std::vector<std::string> sets() const { return entries(false); }
  std::vector<std::string> leftovers() const { return entries(true); }

  std::vector<std::string> entries(bool hidden) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.file("cache/tolvan/sets"), ec)) {
      std::string name = e.path().filename().string();
      bool lock = name.size() > 5 && name.substr(name.size() - 5) == ".lock";
      if ((name[0] == '.') == hidden && !lock && name != ".hashes") names.push_back(name);
    }
    return names;
  }

  // A builder that notes each start in starts.log, then runs the real one.
  void countingBuilder() {
    builder = dir.file("count-builder");
    writeFileText(builder, "#!/bin/sh\necho start >> '" + dir.file("starts.log") +
                               "'\nexec '" TOLVAN_SF2XI "' \"$@\"\n");
    chmod(builder.c_str(), 0755);
  }

  ScratchDir dir;
  std::string builder = TOLVAN_SF2XI;
};

TEST_F(SoundFontRun, BuildsOnceAndTakesTheSetAfterwards) {
  ProcessOutcome first = run({"--soundfont", "bank.sf2", "-v", "SONG.MID"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(contains(first.err, "bank.sf2: building its instrument set in " +
                                      dir.file("cache/tolvan/sets"))) << first.err;
  EXPECT_TRUE(contains(first.err, "(built now)")) << first.err;
  EXPECT_TRUE(contains(first.out, "instruments 2")) << first.out;
  ASSERT_EQ(sets().size(), 1u);
  EXPECT_TRUE(leftovers().empty());

  // -p with a SoundFont takes the same set; so does the settings file's key.
  ProcessOutcome again = run({"-p", "bank.sf2", "-v", "SONG.MID"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(contains(again.err, "building")) << again.err;
  EXPECT_TRUE(contains(again.err, "(from the cache)")) << again.err;
  writeFileText(dir.file("TOLVAN.INI"), "[Config]\nSoundFont=bank.sf2\n");
  ProcessOutcome keyed = run({"-v", "SONG.MID"});
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  EXPECT_TRUE(contains(keyed.err, "(from the cache)")) << keyed.err;
  EXPECT_EQ(sets().size(), 1u);

  // Other builder options, and then other bytes in the bank, make new sets.
  writeFileText(dir.file("TOLVAN.INI"),
                "[Config]\nSoundFont=bank.sf2\nSoundFontOptions=--split-kit --headroom 3\n");
  EXPECT_EQ(run({"SONG.MID"}).status, 0);
  EXPECT_EQ(sets().size(), 2u);
  writeFileBytes(dir.file("bank.sf2"), bank(40));
  ProcessOutcome changed = run({"SONG.MID"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_TRUE(contains(changed.err, "building")) << changed.err;
  EXPECT_EQ(sets().size(), 3u);
}

TEST_F(SoundFontRun, ConcurrentFirstRunsBuildOneSet) {
  countingBuilder();
  std::vector<pid_t> children;
  for (int i = 0; i < 3; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      ProcessOutcome o = run({"--soundfont", "bank.sf2", "-o", "out" + std::to_string(i) + ".xm",
                              "SONG.MID"});
      _exit(o.status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(lines(readFileText(dir.file("starts.log"))).size(), 1u);
  EXPECT_EQ(sets().size(), 1u);
  EXPECT_EQ(readFileText(dir.file("out0.xm")), readFileText(dir.file("out2.xm")));
}

TEST_F(SoundFontRun, ASetCutShortIsNeverUsed) {
  // The builder writes part of a set, then is killed.
  builder = dir.file("dying-builder");
  writeFileText(builder, "#!/bin/sh\nfor last; do :; done\n"
                         "echo '[Patches]' > \"$last/gm.mxp\"\nkill -KILL $$\n");
  chmod(builder.c_str(), 0755);
  ProcessOutcome cut = run({"--soundfont", "bank.sf2", "SONG.MID"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(contains(cut.err, "tolvan-convert: bank.sf2: Can't make the instrument set of the "
                                "SoundFont: the set builder was stopped (Killed)")) << cut.err;
  EXPECT_FALSE(fs::exists(dir.file("SONG.XM")));
  EXPECT_TRUE(sets().empty());
  EXPECT_TRUE(leftovers().empty());

  builder = TOLVAN_SF2XI;
  ProcessOutcome whole = run({"--soundfont", "bank.sf2", "SONG.MID"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(sets().size(), 1u);
  // A part left by a run that was itself killed is cleared by the next build.
  std::string name = sets()[0];
  fs::remove_all(dir.file("cache/tolvan/sets/" + name));
  fs::create_directories(dir.file("cache/tolvan/sets/." + name + ".part-x"));
  EXPECT_EQ(run({"--soundfont", "bank.sf2", "SONG.MID"}).status, 0);
  EXPECT_EQ(sets().size(), 1u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SoundFontRun, WithNoSetTheSystemSoundFontIsUsed) {
  std::string search = dir.file("none.sf2") + ":" + dir.file("SONG.MID") + ":" +
                       dir.file("bank.sf2");
  ProcessOutcome o = run({"-v", "SONG.MID"}, {{"TOLVAN_SYSTEM_SOUNDFONTS", search}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(contains(o.err, "using the system's General MIDI SoundFont " +
                                  dir.file("bank.sf2"))) << o.err;
  EXPECT_TRUE(fs::exists(dir.file("SONG.XM")));

  // A settings file naming a patch file that is gone: said, then the same fallback.
  writeFileText(dir.file("TOLVAN.INI"), "[Config]\nPatchConfigFile=gone.mxp\n");
  ProcessOutcome gone = run({"SONG.MID"}, {{"TOLVAN_SYSTEM_SOUNDFONTS", search}});
  EXPECT_EQ(gone.status, 0) << gone.err;
  EXPECT_TRUE(contains(gone.err, "gone.mxp")) << gone.err;
  EXPECT_TRUE(contains(gone.err, "using the system's General MIDI SoundFont")) << gone.err;
}

TEST_F(SoundFontRun, MessagesNameTheFileAndTheReason) {
  writeFileText(dir.file("notes.sf2"), "not a bank at all");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{"--soundfont", "notes.sf2", "SONG.MID"}, 1,
       "tolvan-convert: notes.sf2: Can't make the instrument set of the SoundFont: not a "
       "SoundFont bank (no RIFF sfbk header)"},
      {{"--soundfont", "bank.sf2", "-p", "bank.sf2", "SONG.MID"}, 2,
       "tolvan-convert: --soundfont and --patches cannot be used together"},
      {{"--soundfont", "missing.sf2", "SONG.MID"}, 2,
       "--soundfont: 'missing.sf2': No such file or directory; it takes a SoundFont bank"},
  };
  for (const Case& c : cases) {
    ProcessOutcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.line;
    EXPECT_TRUE(contains(o.err, c.line)) << o.err;
  }
  ProcessOutcome noBuilder = run({"--soundfont", "bank.sf2", "SONG.MID"},
                                 {{"TOLVAN_SF2XI", dir.file("nowhere")}});
  EXPECT_TRUE(contains(noBuilder.err, "the set builder tolvan-sf2xi was not found"))
      << noBuilder.err;
}
}  // namespace
#endif
