// tolvan-convert as a Unix tool: messages that name the file and the system's reason, both
// forms of the on/off options, standard input and output, output folders and existing
// modules, the settings search, sets used from elsewhere, threads, and looking inside songs
// and sets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/extensions.h"
#include "midi_builder.h"
#include "module_check.h"
#include "patch_builder.h"
#include "process_run.h"
#include "report_json.h"
#include "scratch.h"
#include "xi_builder.h"

namespace fs = std::filesystem;

namespace {
// One note held for `bars` bars: one pattern per bar on the finest grid.
Bytes longSong(uint32_t bars) {
  // A bar is four quarters of 96 ticks, so 600 bars hold the note for 230400 ticks.
  SmfTrack t{{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {bars * 4 * 96, {0x80, 60, 0}},
             {0, smf::endOfTrack()}};
  return SmfBuilder().track(t).bytes();
}

// A folder as a user keeps it: TOLVAN.INI naming gm.mxp, its XI files, and two songs.
class UnixTool : public ::testing::Test {
protected:
  UnixTool() {
    writeSet(dir.path());
    SettingsBuilder().patchConfigFile("gm.mxp").write(dir.file("TOLVAN.INI"));
    writeFileBytes(dir.file("THREE.MID"), smf::chordSong(3));
    writeFileBytes(dir.file("FIVE.MID"), smf::chordSong(5));
  }

  // The folder is a parameter so that tests can put the same set elsewhere, as the settings search
  // and the relative path tests do.
  static void writeSet(const std::string& folder) {
    writeXi(folder + "/piano.xi", xiInstrument("Piano"));
    // The array starts as zeros, so every entry except 36 selects the first sample, "none"; entry
    // 36 selects "kick".
    std::array<uint8_t, 96> keys{};
    keys[36] = 1;
    writeXi(folder + "/drums.xi",
            xiDrumKit("Kit", {xiSample("none", 8), xiSample("kick", 64)}, keys));
    // Program 5 names a file that is not written. Songs on program 0 convert all the same, while
    // songs on program 5 and --check-patches run into it.
    PatchBuilder().name(0, "Grand Piano").inst(0, "piano.xi").inst(5, "missing.xi")
        .drumChan(10).drumInst("drums.xi").write(folder + "/gm.mxp");
  }

  // The program starts in the scratch folder, so tests name files by their bare names and the
  // messages repeat those names.
  ProcessOutcome run(const std::vector<std::string>& args,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    return runProcess(TOLVAN_CONVERT, {dir.path(), args, std::move(env)});
  }

  ScratchDir dir;
};

TEST_F(UnixTool, MessagesNameTheFileAndGiveTheSystemsReason) {
  fs::create_directory(dir.file("FOLDER.MID"));
  mkfifo(dir.file("PIPE.MID").c_str(), 0600);
  writeFileText(dir.file("TEXT.MID"), "not a song");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"NONE.MID"}, "NONE.MID: Can't open the file: No such file or directory"},
      {{"FOLDER.MID"}, "FOLDER.MID: Can't open the file: Is a directory"},
      {{"-o", "P.XM", "PIPE.MID"}, "PIPE.MID: The file is not a MIDI file"},  // no writer
      {{"TEXT.MID"}, "TEXT.MID: The file is not a MIDI file"},
      {{"-o", "nowhere/X.XM", "THREE.MID"},
       "nowhere/X.XM: Can't create the file: No such file or directory"},
      {{"-o", "THREE.MID", "THREE.MID"},
       "THREE.MID: Can't create the file: it is the MIDI file itself"},
      {{"-p", "gm.mxp", "--drum-xi", "FOLDER.MID", "THREE.MID"},
       "THREE.MID: FOLDER.MID: Can't open the instrument file: Is a directory"},
  };
  for (const Case& c : cases) {
    ProcessOutcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(o.err, "tolvan-convert: " + c.message + "\n");
  }
  EXPECT_FALSE(fs::exists(dir.file("THREE.XM")));
}

TEST_F(UnixTool, AllowTakesSeveralValuesOrRepeats) {
  for (const std::vector<std::string>& allow :
       {std::vector<std::string>{"--allow", "1=1", "10=2", "THREE.MID"},
        std::vector<std::string>{"--allow", "1=1", "--allow=10=2", "THREE.MID"}}) {
    std::vector<std::string> args{"-n", "--report", "json", "-c", "4"};
    args.insert(args.end(), allow.begin(), allow.end());
    ProcessOutcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(lines(o.out).size(), 1u) << o.out;  // "10=2" is no MIDI file
    // Channel 1 may use XM channel 1 only: two of its three notes are lost.
    EXPECT_EQ(reportObject(o.out)["xm"]["lost"]["channels"], 2);
  }
}

// A dry run fails where the real run fails: on every XI file the module would take.
TEST_F(UnixTool, ADryRunOpensEveryXiFileTheModuleTakes) {
  Bytes cut = readFileBytes(dir.file("piano.xi"));
  cut.resize(cut.size() - 10);
  writeFileBytes(dir.file("cut.xi"), cut);
  struct Case {
    const char* xi;
    std::string message;
  } cases[] = {
      {"gone.xi", "THREE.MID: gone.xi: Can't open the instrument file: No such file or directory"},
      {"cut.xi", "THREE.MID: cut.xi: The file is not an XI instrument file"},
  };
  for (const Case& c : cases) {
    PatchBuilder().inst(0, c.xi).drumChan(10).drumInst("drums.xi").write(dir.file("x.mxp"));
    ProcessOutcome dry = run({"-n", "-p", "x.mxp", "THREE.MID"});
    ProcessOutcome real = run({"-p", "x.mxp", "THREE.MID"});
    EXPECT_EQ(dry.status, 1) << c.xi;
    EXPECT_EQ(dry.err, "tolvan-convert: " + c.message + "\n");
    EXPECT_EQ(real.err, dry.err);
    EXPECT_EQ(real.status, 1);
  }
  EXPECT_FALSE(fs::exists(dir.file("THREE.XM")));
}

// The drum kit the patch file names is missing, or it names none: the message says which, on
// a dry run, a real run and on several threads alike.
TEST_F(UnixTool, AMissingOrUnsetDrumKitIsNamed) {
  const std::string hint = "tolvan-convert: --drum-xi FILE names one (or DrumInst in the patch "
                           "file kit.mxp); --drum-channel none converts without drums\n";
  struct Case {
    const char* kit;
    std::string lines;  // for THREE.MID
    const char* reason;
  } cases[] = {
      {"gonekit.xi", "THREE.MID: gonekit.xi: Can't open the instrument file: "
                     "No such file or directory\n", "No such file or directory"},
      {"", "THREE.MID: Can't open the instrument file: no drum kit XI file is set\n" + hint,
       "no drum kit XI file is set"},
  };
  for (const Case& c : cases) {
    PatchBuilder().inst(0, "piano.xi").drumChan(10).drumInst(c.kit).write(dir.file("kit.mxp"));
    std::string expected = "tolvan-convert: " + c.lines;
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"-n"}, std::vector<std::string>{}}) {
      std::vector<std::string> args{"-p", "kit.mxp", "--report", "none", "THREE.MID"};
      args.insert(args.end(), extra.begin(), extra.end());
      ProcessOutcome o = run(args);
      EXPECT_EQ(o.status, 1) << c.kit;
      EXPECT_EQ(o.err, expected) << c.kit;
    }
    std::string five = expected;
    five.replace(five.find("THREE"), 5, "FIVE");
    ProcessOutcome both = run({"-p", "kit.mxp", "-j", "2", "--report", "none", "THREE.MID",
                               "FIVE.MID"});
    EXPECT_EQ(both.err, expected + five) << c.kit;
    ProcessOutcome json = run({"-p", "kit.mxp", "-n", "--report", "json", "THREE.MID"});
    EXPECT_EQ(reportObject(json.out)["error"]["reason"], c.reason);
  }
  EXPECT_FALSE(fs::exists(dir.file("THREE.XM")));
}

TEST_F(UnixTool, StandardInputAndStandardOutput) {
  // The conversion by file name comes first, because its module is what the piped one is compared
  // with.
  ASSERT_EQ(run({"--report", "none", "THREE.MID"}).status, 0);
  Bytes module = readFileBytes(dir.file("THREE.XM"));
  ProcessSetup piped{dir.path(), {"-", "-o", "-"}};
  piped.stdinFile = dir.file("THREE.MID");
  piped.stdoutFile = dir.file("piped.xm");
  ProcessOutcome o = runProcess(TOLVAN_CONVERT, piped);
  EXPECT_EQ(o.status, 0) << o.err;
  // The module must be equal byte for byte, so any report text that slipped into standard output
  // would show here.
  EXPECT_EQ(readFileBytes(dir.file("piped.xm")), module);
  EXPECT_TRUE(contains(o.err, "-  ->  -\n  MIDI file")) << o.err;  // the report moves aside

  ProcessSetup info{dir.path(), {"--info", "-"}};
  info.stdinFile = dir.file("THREE.MID");
  EXPECT_TRUE(contains(runProcess(TOLVAN_CONVERT, info).out, "-\n  MIDI file      format 1,"));

  // Standard input needs a module name; nothing is named "-".
  EXPECT_EQ(run({"-", "THREE.MID"}).status, 2);
  // The name "-" stands for a stream, so no file of that name may be left behind by the runs
  // above.
  EXPECT_FALSE(fs::exists(dir.file("-")));

  // A full device: the module or the report cannot be written, and the exit status says so.
  piped.stdoutFile = "/dev/full";
  o = runProcess(TOLVAN_CONVERT, piped);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.err, "tolvan-convert: standard output: Can't create the file: "
                              "No space left on device\n")) << o.err;
  // In a dry run only the report goes to standard output, so the failure is a write error and not
  // a module that can't be created.
  ProcessSetup report{dir.path(), {"-n", "THREE.MID"}};
  report.stdoutFile = "/dev/full";
  o = runProcess(TOLVAN_CONVERT, report);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "tolvan-convert: standard output: write error: No space left on device\n");
}

TEST_F(UnixTool, OutputFolderAndExistingModules) {
  fs::create_directory(dir.file("out"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--output-dir", "out", "THREE.MID", "FIVE.MID"},
        std::vector<std::string>{"-o", "out/", "THREE.MID", "FIVE.MID"},
        std::vector<std::string>{"-o", "out", "THREE.MID", "FIVE.MID"}}) {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    ProcessOutcome o = run(args);
    EXPECT_EQ(o.status, 0) << args[0] << o.err;
    EXPECT_TRUE(moduleFileMatches(dir.file("out/THREE.XM"), {4, 1, 1, 2, 3}));
    EXPECT_TRUE(moduleFileMatches(dir.file("out/FIVE.XM"), {6, 1, 1, 2, 3}));
  }
  EXPECT_FALSE(fs::exists(dir.file("THREE.XM")));

  writeFileText(dir.file("out/THREE.XM"), "mine");
  ProcessOutcome kept = run({"--no-clobber", "--output-dir", "out", "THREE.MID"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, "THREE.MID  (skipped: the module exists)\n");
  EXPECT_EQ(readFileText(dir.file("out/THREE.XM")), "mine");
  kept = run({"--no-clobber", "--report", "json", "--output-dir", "out", "THREE.MID"});
  Json report = reportObject(kept.out);
  EXPECT_EQ(report["output"], nullptr);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["skipped"], true);
  EXPECT_EQ(readFileText(dir.file("out/THREE.XM")), "mine");
  // The last of --no-clobber and --force wins; replacing is the default.
  EXPECT_EQ(run({"--no-clobber", "--force", "--output-dir", "out", "THREE.MID"}).status, 0);
  EXPECT_TRUE(moduleFileMatches(dir.file("out/THREE.XM"), {4, 1, 1, 2, 3}));
}

TEST_F(UnixTool, TwoFilesForOneModuleAreRefusedBeforeAnythingIsWritten) {
  writeFileBytes(dir.file("THREE.mid"), smf::chordSong(2));
  // A module name that is a link to another module's, straight or through a folder's link.
  writeFileBytes(dir.file("LINK.MID"), smf::chordSong(2));
  writeFileText(dir.file("THREE.XM"), "an old module");
  std::filesystem::create_symlink("THREE.XM", dir.file("LINK.XM"));
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_symlink("..", dir.file("sub/up"));
  std::vector<std::string> before = dir.entries();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"FIVE.MID", "THREE.MID", "THREE.mid"},
        std::vector<std::string>{"FIVE.MID", "THREE.MID", "./THREE.MID"},
        std::vector<std::string>{"FIVE.MID", "THREE.MID", "LINK.MID"},
        std::vector<std::string>{"FIVE.MID", "THREE.MID", "sub/up/THREE.MID"}}) {
    ProcessOutcome o = run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(contains(o.err, "would be written for both THREE.MID and ")) << o.err;
    EXPECT_EQ(dir.entries(), before);
  }
}

// Each setting the settings file turns off can be turned on, and the other way round.
TEST_F(UnixTool, EveryOnOffSettingHasBothForms) {
  struct Case {
    const char* key;  // the settings file's key (Optimization: its two bits)
    const char* on;
    const char* off;
  } cases[] = {
      {"Pan", "--pan", "--no-pan"},
      {"Volume", "--volume", "--no-volume"},
      {"Expression", "--expression", "--no-expression"},
      {"Pitch", "--pitch", "--no-pitch"},
      {"Modulation", "--modulation", "--no-modulation"},
      {"Tempo", "--tempo", "--no-tempo"},
      {"Optimization", "--shared-patterns", "--no-shared-patterns"},
      {"Optimization", "--drop-unused-drums", "--keep-unused-drums"},
  };
  auto shown = [this](const std::vector<std::string>& args) {
    std::vector<std::string> all{"-v", "-n", "--report", "none", "THREE.MID"};
    // The options under test go in front of the fixed ones and keep their own order, which the
    // last two checks of the loop depend on.
    all.insert(all.begin(), args.begin(), args.end());
    std::string err = run(all).err;
    std::size_t at = err.find("settings: ");
    // Without a settings line the whole error text is returned, in which the searched option is
    // then looked for.
    return at == std::string::npos ? err : err.substr(at) + " ";
  };
  for (const Case& c : cases) {
    // The value 0 turns the setting off, for Optimization both of its bits, so the "on" flag has
    // something to change.
    SettingsBuilder().patchConfigFile("gm.mxp").value(c.key, 0).write(dir.file("TOLVAN.INI"));
    EXPECT_TRUE(contains(shown({}), std::string(" ") + c.off + " ")) << c.key;
    EXPECT_TRUE(contains(shown({c.on}), std::string(" ") + c.on + " ")) << c.on;
    // The value 3 sets both bits of Optimization, so either of its two flags starts from "on"
    // here.
    SettingsBuilder().patchConfigFile("gm.mxp").value(c.key, 3).write(dir.file("TOLVAN.INI"));
    EXPECT_TRUE(contains(shown({c.off}), std::string(" ") + c.off + " ")) << c.off;
    // With both forms given, the later one has to count in either order; one order alone could
    // pass because one form simply outranks the other.
    EXPECT_TRUE(contains(shown({c.on, c.off}), std::string(" ") + c.off + " ")) << c.off;
    EXPECT_TRUE(contains(shown({c.off, c.on}), std::string(" ") + c.on + " ")) << c.on;
  }
}

// The extensions the same way, those that take a value too: the settings file's key is turned
// on or off by the flags, the last form given counts, and --verbose lists every extension.
TEST_F(UnixTool, EveryExtensionHasBothFormsAndTheLastCounts) {
  const std::map<std::string, std::string> values{{"tail-channels", "3"},
                                                  {"output-rate", "44100"}, {"event-budget", "16"}};
  auto shown = [this](const std::vector<std::string>& args) {
    std::vector<std::string> all{"-v", "-n", "--report", "none", "THREE.MID"};
    all.insert(all.begin(), args.begin(), args.end());
    ProcessOutcome o = run(all);
    EXPECT_EQ(o.status, 0) << o.err;
    std::size_t at = o.err.find("settings: ");
    return at == std::string::npos ? o.err : o.err.substr(at, o.err.find('\n', at) - at) + " ";
  };
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    std::vector<std::string> on{std::string("--") + info.flag};
    std::string value = info.value ? values.at(info.flag) : "1";
    if (info.value) on.push_back(value);
    std::vector<std::string> off{std::string("--no-") + info.flag};
    std::string onText = " " + on[0] + (info.value ? " " + value : "") + " ";
    std::string offText = " " + off[0] + " ";
    std::vector<std::string> onOff = on, offOn = off;
    onOff.push_back(off[0]);
    offOn.insert(offOn.end(), on.begin(), on.end());

    SettingsBuilder().patchConfigFile("gm.mxp").write(dir.file("TOLVAN.INI"));
    EXPECT_TRUE(contains(shown({}), offText)) << info.flag;
    EXPECT_TRUE(contains(shown(on), onText)) << info.flag;
    EXPECT_TRUE(contains(shown(onOff), offText)) << info.flag;
    EXPECT_TRUE(contains(shown(offOn), onText)) << info.flag;
    SettingsBuilder().patchConfigFile("gm.mxp").set(info.key, value).write(dir.file("TOLVAN.INI"));
    EXPECT_TRUE(contains(shown({}), onText)) << info.flag;
    EXPECT_TRUE(contains(shown(off), offText)) << info.flag;
  }
  // A single flag counts over --musical wherever it stands.
  EXPECT_TRUE(contains(shown({"--no-exact-tempo", "--musical"}), " --no-exact-tempo "));
  EXPECT_TRUE(contains(shown({"--musical", "--no-tail-channels"}), " --no-tail-channels "));
}

// TOLVAN.INI: the current folder, the configuration folder, the home folder, then beside the
// program and PATH; --verbose tells which one was used.
TEST_F(UnixTool, SettingsSearchOrder) {
  fs::remove(dir.file("TOLVAN.INI"));
  for (const char* sub : {"cfg/tolvan", "home/.config/tolvan", "home", "cwd"}) {
    fs::create_directories(dir.file(sub));
  }
  writeFileBytes(dir.file("cwd/THREE.MID"), smf::chordSong(3));
  auto used = [this](bool withXdg) {
    std::vector<std::pair<std::string, std::string>> env{{"HOME", dir.file("home")}};
    if (withXdg) env.push_back({"XDG_CONFIG_HOME", dir.file("cfg")});
    std::string err = runProcess(TOLVAN_CONVERT, {dir.file("cwd"), {"-v", "-n", "--report",
                                                  "none", "THREE.MID"}, env}).err;
    std::size_t at = err.find("settings file: ");
    return at == std::string::npos ? err : err.substr(at + 15, err.find(' ', at + 15) - at - 15);
  };
  // Each settings file names the set beside it.
  struct Case {
    const char* folder;
    bool withXdg;
  } cases[] = {{"home", true}, {"home/.config/tolvan", false}, {"cfg/tolvan", true},
               {"cwd", true}};
  for (const Case& c : cases) {
    std::string folder = dir.file(c.folder);
    writeSet(folder);
    SettingsBuilder().patchConfigFile(folder + "/gm.mxp").write(folder + "/TOLVAN.INI");
    EXPECT_EQ(used(c.withXdg), folder + "/TOLVAN.INI") << c.folder;
  }
  EXPECT_EQ(used(false), dir.file("cwd/TOLVAN.INI"));
  fs::remove(dir.file("cwd/TOLVAN.INI"));
  EXPECT_EQ(used(false), dir.file("home/.config/tolvan/TOLVAN.INI"));
  // A bare patch file name is found beside the settings file too.
  SettingsBuilder().patchConfigFile("gm.mxp").write(dir.file("cfg/tolvan/TOLVAN.INI"));
  EXPECT_EQ(used(true), dir.file("cfg/tolvan/TOLVAN.INI"));
  ProcessOutcome o = runProcess(TOLVAN_CONVERT, {dir.file("cwd"), {"-n", "THREE.MID"},
                                {{"XDG_CONFIG_HOME", dir.file("cfg")}}});
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(UnixTool, WithNoSetOneMessageShowsHowToMakeOne) {
  fs::remove(dir.file("TOLVAN.INI"));
  fs::remove(dir.file("gm.mxp"));
  ProcessOutcome o = run({"THREE.MID", "FIVE.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  std::vector<std::string> err = lines(o.err);
  ASSERT_EQ(err.size(), 2u) << o.err;
  EXPECT_TRUE(contains(err[0], "tolvan-convert: no instrument set: no patch file or SoundFont "
                               "was given or found, and no General MIDI SoundFont is installed"))
      << err[0];
  EXPECT_TRUE(contains(err[1], "apt-get install fluid-soundfont-gm")) << err[1];
  EXPECT_TRUE(contains(err[1], "--soundfont BANK.sf2")) << err[1];
}

// A set named by relative paths is taken from its own folder when the current one lacks the
// files; a file of the name in the current folder comes first.
TEST_F(UnixTool, RelativeXiPathsFallBackToThePatchFilesFolder) {
  fs::create_directory(dir.file("set"));
  writeSet(dir.file("set"));
  fs::remove(dir.file("piano.xi"));
  fs::remove(dir.file("drums.xi"));
  ProcessOutcome o = run({"-p", "set/gm.mxp", "--report", "json", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(moduleFileMatches(dir.file("THREE.XM"), {4, 1, 1, 2, 3}));
  writeFileText(dir.file("piano.xi"), "not an instrument");
  o = run({"-p", "set/gm.mxp", "THREE.MID"});
  EXPECT_EQ(o.err, "tolvan-convert: THREE.MID: piano.xi: The file is not an XI instrument "
                   "file\n");
}

TEST_F(UnixTool, ThePatternLimitNamesTheGridThatFits) {
  writeFileBytes(dir.file("LONG.MID"), longSong(600));  // 600, 300, 150 patterns
  ProcessOutcome o = run({"-q", "64", "LONG.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "tolvan-convert: LONG.MID: Over 256 patterns are required for this file, use "
                   "a higher quantization value.\ntolvan-convert: -q 16 would fit\n");
  o = run({"-q", "64", "--report", "json", "LONG.MID"});
  Json error = reportObject(o.out)["error"];
  EXPECT_EQ(error["file"], "LONG.MID");
  EXPECT_EQ(error["reason"], "");
  EXPECT_EQ(error["hint"], "-q 16 would fit");
  EXPECT_EQ(run({"-q", "16", "--report", "none", "LONG.MID"}).status, 0);
  writeFileBytes(dir.file("LONG.MID"), longSong(3000));
  EXPECT_TRUE(contains(run({"LONG.MID"}).err, "\ntolvan-convert: not even -q 8 fits\n"));
}

// Several threads give the modules and the report of one, in input order, failures included.
TEST_F(UnixTool, JobsGiveTheBytesAndTheReportOfOneThread) {
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i) {
    std::string name = "S" + std::to_string(i) + ".MID";
    if (i % 7 == 3) {
      writeFileText(dir.file(name), "broken");
    } else {
      writeFileBytes(dir.file(name),
                     i % 5 == 0 ? longSong(40 + i) : smf::chordSong(1 + i % 9, i % 2 * 5));
    }
    files.push_back(name);
  }
  auto batch = [&](const char* jobs, const std::string& out) {
    fs::create_directory(dir.file(out));
    std::vector<std::string> args{"-j", jobs, "--output-dir", out, "--report", "json"};
    args.insert(args.end(), files.begin(), files.end());
    return run(args);
  };
  ProcessOutcome one = batch("1", "one");
  ProcessOutcome eight = batch("8", "eight");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(eight.status, 1);
  EXPECT_EQ(reportObjects(one.out).size(), files.size() + 1);  // and the summary
  std::string renamed = one.out;
  for (std::size_t at; (at = renamed.find("\"one/")) != std::string::npos;) {
    renamed.replace(at, 5, "\"eight/");
  }
  EXPECT_EQ(eight.out, renamed);
  EXPECT_EQ(eight.err, one.err);
  for (const std::string& f : files) {
    std::string xm = f.substr(0, f.size() - 4) + ".XM";
    EXPECT_EQ(fs::exists(dir.file("one/" + xm)), fs::exists(dir.file("eight/" + xm))) << xm;
    if (fs::exists(dir.file("one/" + xm))) {
      EXPECT_EQ(readFileBytes(dir.file("one/" + xm)), readFileBytes(dir.file("eight/" + xm)));
    }
  }
}

TEST_F(UnixTool, InfoShowsWhatASongPlays) {
  ProcessOutcome o = run({"--info", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines(o.out), (std::vector<std::string>{
                              "THREE.MID",
                              "  MIDI file      format 1, tracks 1, division 96",
                              "  Length         192 ticks, 0:01.0",
                              "  Tempo          none (120 BPM)",
                              "  Channel 1      notes 3, programs 0 Acoustic Grand Piano",
                              "  Channel 10     notes 1, drum keys 36 Bass Drum 1",
                          }));
  o = run({"--info", "--report", "json", "THREE.MID", "NONE.MID"});
  EXPECT_EQ(o.status, 1);
  std::vector<Json> json = reportObjects(o.out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["channels"], Json::parse(R"([{"channel":1,"notes":3,"programs":[{"program":0,
      "name":"Acoustic Grand Piano"}],"notesBeforeProgram":0,"drumKeys":[],"drumKits":[]},
      {"channel":10,"notes":1,"programs":[],"notesBeforeProgram":0,
      "drumKeys":[{"key":36,"name":"Bass Drum 1"}],"drumKits":[{"program":0,"name":"Standard"}]}])"));
  EXPECT_EQ(json[0]["seconds"], 1.0);
  EXPECT_EQ(json[0]["tempos"], Json::array());
  EXPECT_EQ(json[1]["ok"], false);
  EXPECT_EQ(json[1]["error"]["file"], "NONE.MID");
  EXPECT_EQ(json[1]["channels"], nullptr);
}

TEST_F(UnixTool, CheckPatchesTellsWhatEachXiFileIsAndWhatSongsMiss) {
  writeFileBytes(dir.file("BASS.MID"), smf::chordSong(2, 5));
  ProcessOutcome o = run({"--check-patches", "THREE.MID", "BASS.MID"});
  EXPECT_EQ(o.status, 1);  // missing.xi
  std::vector<std::string> out = lines(o.out);
  ASSERT_EQ(out.size(), 1u + 128 + 1 + 2) << o.out;
  EXPECT_EQ(out[0], "gm.mxp");
  EXPECT_EQ(out[1], "  0    Grand Piano                   piano.xi  ok, 1 samples, 64 bytes of "
                    "sample data");
  EXPECT_EQ(out[6], "  5    -                             missing.xi  can't be opened: No such "
                    "file or directory");
  EXPECT_EQ(out[7], "  6    -                             no XI file");
  EXPECT_TRUE(contains(out[129], "  kit  channel 10                    drums.xi  ok, 2 samples"));
  EXPECT_EQ(out[130], "THREE.MID: every program it uses is mapped");
  EXPECT_EQ(out[131], "BASS.MID: unmapped 5 Electric Piano 2");
  o = run({"--check-patches", "--report", "json", "BASS.MID"});
  std::vector<Json> json = reportObjects(o.out);
  ASSERT_EQ(json.size(), 2u) << o.out;
  ASSERT_EQ(json[0]["programs"].size(), 128u);
  EXPECT_EQ(json[0]["programs"][5], Json::parse(R"({"program":5,"name":"","xi":"missing.xi",
      "status":"missing","reason":"No such file or directory","samples":0,"sampleBytes":0})"));
  EXPECT_EQ(json[1]["unmapped"], Json::parse(R"([{"program":5,"name":"Electric Piano 2"}])"));
}

// A channel that plays before its first program change: without DefaultProgram --info,
// --check-patches and the report say those notes are lost and why; with it they play program 0.
TEST_F(UnixTool, NotesBeforeAnyProgramChangeAreNamedAsLostOrPlayProgramZero) {
  SmfTrack t{{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, {0xC0, 0}}, {0, {0x90, 62, 100}},
             {96, {0x80, 62, 0}}, {0, smf::endOfTrack()}};
  writeFileBytes(dir.file("EARLY.MID"), SmfBuilder().track(t).bytes());
  const std::string lost = "1 note before any program change (lost: no instrument; "
                           "--default-program plays them as program 0)";
  ProcessOutcome o = run({"--info", "EARLY.MID"});
  EXPECT_TRUE(contains(o.out, "notes 2, programs 0 Acoustic Grand Piano, " + lost)) << o.out;
  o = run({"--check-patches", "EARLY.MID"});
  EXPECT_TRUE(contains(o.out, "EARLY.MID: every program it uses is mapped; " + lost)) << o.out;
  o = run({"-n", "EARLY.MID"});
  EXPECT_TRUE(contains(o.out, "notes 1\n")) << o.out;
  EXPECT_TRUE(contains(o.out, "  No program     1 note on channel 1 comes before any program "
                              "change: no instrument plays them (--default-program plays them "
                              "as program 0)\n")) << o.out;
  o = run({"-n", "--default-program", "EARLY.MID"});
  EXPECT_TRUE(contains(o.out, "notes 2\n")) << o.out;
  EXPECT_FALSE(contains(o.out, "No program")) << o.out;
  o = run({"--info", "--default-program", "EARLY.MID"});
  EXPECT_TRUE(contains(o.out, "notes 2, programs 0 Acoustic Grand Piano\n")) << o.out;
}

// A set with kit 16 beside kit 0 (and a kit 24 whose file is missing), a song that picks kit
// 17 (Power's group) on the drum channel: --info names the kits it plays, --check-patches
// checks every kit file, and with --drum-kits the report names the kits the module plays.
TEST_F(UnixTool, DrumKitsAreNamedCheckedAndReported) {
  std::array<uint8_t, 96> keys{};
  keys[36] = 1;
  writeXi(dir.file("power.xi"), xiDrumKit("Power", {xiSample("none", 8), xiSample("kick", 32)},
                                          keys));
  PatchBuilder().name(0, "Grand Piano").inst(0, "piano.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumKit16", "power.xi").write(dir.file("gm.mxp"));
  SmfTrack t{{0, {0x99, 36, 100}}, {96, {0x89, 36, 0}}, {0, {0xC9, 17}}, {0, {0x99, 36, 100}},
             {96, {0x89, 36, 0}}, {0, smf::endOfTrack()}};
  writeFileBytes(dir.file("KIT.MID"), SmfBuilder().track(t).bytes());
  ProcessOutcome o = run({"--info", "KIT.MID"});
  EXPECT_TRUE(contains(o.out, "notes 2, drum kits 0 Standard, 17, drum keys 36")) << o.out;
  o = run({"--check-patches", "KIT.MID"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(contains(o.out, "  kit  16 Power                      power.xi  ok, 2 samples"))
      << o.out;
  o = run({"-n", "--drum-kits", "KIT.MID"});
  EXPECT_EQ(o.status, 0) << o.err;  // the dry run opens the kit's file too
  EXPECT_TRUE(contains(o.out, "  Drum kits      0 Standard, 16 Power\n")) << o.out;
  EXPECT_TRUE(contains(o.out, "instruments 2")) << o.out;
  o = run({"-n", "KIT.MID"});
  EXPECT_FALSE(contains(o.out, "Drum kits")) << o.out;
  PatchBuilder().inst(0, "piano.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumKit16", "power.xi").set("DrumKit24", "gone.xi").write(dir.file("gm.mxp"));
  o = run({"--check-patches"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.out, "  kit  24 Electronic                 gone.xi  can't be opened"))
      << o.out;
}
}  // namespace

#ifdef TOLVAN_SF2XI
// A set made with --relative names its files relative to the patch file: moved elsewhere, it
// still converts from any folder.
TEST_F(UnixTool, ARelativeSetFromTolvanSf2xiWorksWhenMoved) {
  const std::string bank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!fs::exists(bank)) GTEST_SKIP() << "TimGM6mb (timgm6mb-soundfont) is not installed";
  ProcessOutcome made = runProcess(TOLVAN_SF2XI, {dir.path(), {"--relative", "--programs", "0",
                                                  bank, "made"}});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string patches = readFileText(dir.file("made/gm.mxp"));
  EXPECT_TRUE(contains(patches, "Inst0=gm000.xi\n")) << patches;
  EXPECT_TRUE(contains(patches, "DrumInst=drums.xi\n")) << patches;
  fs::create_directory(dir.file("moved"));
  fs::rename(dir.file("made"), dir.file("moved/set"));
  fs::remove(dir.file("piano.xi"));
  fs::remove(dir.file("drums.xi"));
  ProcessOutcome o = run({"-p", "moved/set/gm.mxp", "--report", "none", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  ModuleReport module = inspectModuleFile(dir.file("THREE.XM"), 1.0);
  EXPECT_TRUE(module.openmpt.loaded) << module.openmpt.error;
  EXPECT_EQ(module.openmpt.counts.instruments, 2);
  EXPECT_TRUE(contains(patches, "RelativeToPatchFile=1\n")) << patches;

  // A file of the same name in the current folder does not replace the set's; -v tells when a
  // program's XI file was not found where the patch file says.
  Bytes setModule = readFileBytes(dir.file("THREE.XM"));
  writeXi(dir.file("gm000.xi"), xiInstrument("Stray"));
  o = run({"-v", "-p", "moved/set/gm.mxp", "--report", "none", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readFileBytes(dir.file("THREE.XM")), setModule);
  EXPECT_FALSE(contains(o.err, "program 0:")) << o.err;
  fs::remove(dir.file("moved/set/gm000.xi"));
  o = run({"-v", "-n", "-p", "moved/set/gm.mxp", "--report", "none", "THREE.MID"});
  EXPECT_TRUE(contains(o.err, "tolvan-convert: program 0: XI file gm000.xi (the patch file names "
                              "gm000.xi)\n"))
      << o.err;
}
#endif

namespace {
// A song that takes a while to convert: eight channels of notes on every row of 200 patterns.
Bytes busySong() {
  SmfTrack t;
  for (int row = 0; row < 200 * 64; ++row) {
    for (int c = 0; c < 8; ++c) {
      uint8_t key = static_cast<uint8_t>(48 + (row + c * 5) % 36);
      t.push_back({c == 0 && row > 0 ? 6u : 0u, {static_cast<uint8_t>(0x90 | c), key, 100}});
    }
  }
  t.push_back({0, smf::endOfTrack()});
  return SmfBuilder().track(t).bytes();
}
}  // namespace

// On a terminal a batch shows where it is, "[N/COUNT] FILE", whatever the number of threads,
// and ends with a summary; --progress always shows the line anywhere; --quiet prints failures
// only.
TEST_F(UnixTool, ABatchShowsItsPlaceAndEndsWithASummary) {
  for (const char* jobs : {"1", "2"}) {
    ProcessOutcome o = runOnTerminal(TOLVAN_CONVERT, {dir.path(), {"-j", jobs, "-n", "THREE.MID",
                                                                   "FIVE.MID", "NONE.MID"}});
    EXPECT_EQ(o.status, 1) << jobs;
    EXPECT_TRUE(contains(o.out, "\r[1/3] THREE.MID")) << jobs << "\n" << o.out;
    EXPECT_TRUE(contains(o.out, "\r[2/3] FIVE.MID")) << jobs << "\n" << o.out;
    EXPECT_TRUE(contains(o.out, "\r\n3 files: 2 converted, 1 failed\r\n")) << jobs << o.out;
  }
  ProcessOutcome o = run({"-j", "2", "--progress", "always", "-n", "--report", "json",
                          "THREE.MID", "FIVE.MID"});
  EXPECT_TRUE(contains(o.err, "\r[2/2] FIVE.MID")) << o.err;
  std::vector<Json> out = reportObjects(o.out);
  ASSERT_EQ(out.size(), 3u) << o.out;
  EXPECT_EQ(out[2], Json::parse(R"({"version":1,"summary":{"files":2,"converted":2,"skipped":0,
      "failed":0}})"));
  o = runOnTerminal(TOLVAN_CONVERT, {dir.path(), {"--quiet", "-n", "THREE.MID", "NONE.MID"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "tolvan-convert: NONE.MID: Can't open the file: No such file or directory\r\n");
}

// Interrupted, a batch finishes its line and says how far it got; no temporary file stays.
TEST_F(UnixTool, AnInterruptedBatchFinishesTheLineAndSaysHowFarItGot) {
  writeFileBytes(dir.file("BUSY.MID"), busySong());
  std::vector<std::string> args{"-j", "1", "--report", "none", "--output-dir", "out", "THREE.MID"};
  fs::create_directory(dir.file("out"));
  // One module per name (the batch refuses two files writing one module): links to one song,
  // far more than can be converted before the signal arrives.
  for (int i = 0; i < 200; ++i) {
    fs::create_hard_link(dir.file("BUSY.MID"), dir.file("BUSY" + std::to_string(i) + ".MID"));
    args.push_back("BUSY" + std::to_string(i) + ".MID");
  }
  ProcessOutcome o = runOnTerminal(TOLVAN_CONVERT, {dir.path(), args}, "[2/201] BUSY0.MID");
  EXPECT_EQ(o.status, 128 + SIGINT) << o.out;
  std::size_t last = o.out.rfind("\r\n", o.out.size() - 3);
  std::string end = o.out.substr(last == std::string::npos ? 0 : last + 2);
  EXPECT_EQ(end.rfind("\r", 0), 0u) << end;  // the line taken off the terminal first
  EXPECT_TRUE(contains(end, "tolvan-convert: interrupted: 201 files: ")) << o.out;
  EXPECT_TRUE(contains(end, " not done\r\n")) << end;
  for (const auto& entry : fs::directory_iterator(dir.file("out"))) {
    EXPECT_EQ(entry.path().filename().string().rfind(".tolvan", 0), std::string::npos)
        << entry.path();
  }
}

// A module is not written to a terminal unless --force says so; pipes named by a path read as
// standard input does.
TEST_F(UnixTool, StandardOutputOnATerminalAndPipesByName) {
  ProcessOutcome o = runOnTerminal(TOLVAN_CONVERT, {dir.path(), {"-o", "-", "THREE.MID"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "tolvan-convert: standard output: a module is not written to a terminal; "
                   "--force writes it anyway\r\n");
  o = runOnTerminal(TOLVAN_CONVERT, {dir.path(), {"-o", "-", "--force", "--report", "none",
                                                  "THREE.MID"}});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(contains(o.out, "Extended Module: ")) << o.out.size();

  ASSERT_EQ(run({"--report", "none", "THREE.MID"}).status, 0);
  Bytes module = readFileBytes(dir.file("THREE.XM"));
  std::string script = std::string("cat THREE.MID | '") + TOLVAN_CONVERT +
                       "' --report none -o piped.xm /dev/stdin && '" + TOLVAN_CONVERT +
                       "' --info /dev/stdin < THREE.MID && cat THREE.MID | '" + TOLVAN_CONVERT +
                       "' /dev/stdin";
  o = runProcess("/bin/bash", {dir.path(), {"-c", script}, {{"PATH", "/usr/bin:/bin"}}});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(readFileBytes(dir.file("piped.xm")), module);
  EXPECT_TRUE(contains(o.out, "/dev/stdin\n  MIDI file      format 1, tracks 1")) << o.out;
  EXPECT_TRUE(contains(o.err, "tolvan-convert: /dev/stdin: a pipe has no name for its module; "
                              "it takes --output FILE or --output -\n"))
      << o.err;
}

// A song past the MIDI reader's budget names the budget and the way past it.
TEST_F(UnixTool, TheReadersBudgetIsNamedWithTheWayPastIt) {
  Bytes body = {0x00, 0x90, 60, 100};
  for (uint32_t i = 0; i < (8u << 20); ++i) body.insert(body.end(), {0x00, 60, 100});
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes chunk{'M', 'T', 'r', 'k'};
  for (int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<uint8_t>(body.size() >> shift));
  chunk.insert(chunk.end(), body.begin(), body.end());
  writeFileBytes(dir.file("DENSE.MID"), SmfBuilder().raw(chunk).trackCount(1).bytes());
  ProcessOutcome o = run({"-n", "DENSE.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "tolvan-convert: DENSE.MID: There is not enough memory to read the MIDI file\n"
                   "tolvan-convert: the MIDI reader keeps at most 8 Mi events; "
                   "--event-budget N (EventBudget=N in TOLVAN.INI) raises it to N Mi, up to 1024\n");
}
