// tolvan-convert run as a process in a folder of real files: its settings, patch file and MIDI
// files, its reports on standard output, its messages and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/extensions.h"
#include "midi_builder.h"
#include "module_check.h"
#include "patch_builder.h"
#include "report_json.h"
#include "scratch.h"
#include "xi_builder.h"

namespace {
// Checks the converter from the outside: each test fills a scratch folder with generated settings,
// patch, XI and MIDI files, starts the program there as a child process and compares exit status,
// both output streams and the files left behind. The fixture writes a working default folder, and
// a test rewrites single files before it calls run. That goes through runProgram, which forks,
// captures the output in files and hands back an Outcome once the child has ended. A run may
// overwrite a module made by an earlier one, so a module has to be checked before the next run
// that writes it.
struct Outcome {
  // Stays -1 when the fork fails or a signal ends the child, so a crash cannot pass for one of the
  // expected statuses 0, 1 and 2.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program in `cwd` with PATH set to that folder alone, so that the settings file is
// looked for nowhere else on the machine.
Outcome runProgram(const char* program, const std::string& cwd,
                   const std::vector<std::string>& args) {
  // The captured output gets a folder of its own. In `cwd` the two files would show up in the
  // folder listings that tests compare before and after a run.
  ScratchDir io;
  std::string outFile = io.file("out"), errFile = io.file("err");
  // Owns the argument strings. It must be complete before the loop below takes pointers into it,
  // since a later insertion could move the strings and leave argv dangling.
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Files rather than pipes: the parent can wait first and read afterwards, with no risk of the
    // child blocking on a full pipe. They are opened before chdir, so their paths still resolve
    // from the parent's folder.
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0) {
      // _exit, not exit: the forked copy must not run the test program's exit handlers or flush
      // its buffered output a second time. 127 differs from each status the tests expect.
      _exit(127);
    }
    // Set in the child only, so the test process keeps its own PATH. execv passes this environment
    // on and does not search PATH itself, so `program` has to be a path.
    setenv("PATH", cwd.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  // The check for pid > 0 comes first because waitpid(-1) after a failed fork would wait for any
  // child. WEXITSTATUS has a meaning only when WIFEXITED holds.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    o.status = WEXITSTATUS(status);
  }
  // Read only after waitpid, when the child has finished writing.
  o.out = readFileText(outFile);
  o.err = readFileText(errFile);
  return o;
}

// A folder as a user keeps it: TOLVAN.INI naming gm.mxp, whose XI files are named relative to
// the folder, and two songs.
class ConvertProcess : public ::testing::Test {
protected:
  ConvertProcess() {
    writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
    std::array<uint8_t, 96> keys{};
    keys[36] = 1;
    writeXi(dir.file("drums.xi"), xiDrumKit("Kit", {xiSample("none", 8), xiSample("kick", 64),
                                                    xiSample("snare", 64)}, keys));
    PatchBuilder().name(0, "Grand Piano").inst(0, "piano.xi").inst(5, "missing.xi")
        .drumChan(10).drumInst("drums.xi").write(dir.file("gm.mxp"));
    SettingsBuilder().patchConfigFile("gm.mxp").value("Channels", 0).write(dir.file("TOLVAN.INI"));
    writeFileBytes(dir.file("THREE.MID"), smf::chordSong(3));
    writeFileBytes(dir.file("FIVE.MID"), smf::chordSong(5));
  }

  // Runs inside the fixture's folder, so tests can pass bare file names and TOLVAN.INI is found
  // without being named.
  Outcome run(const std::vector<std::string>& args) {
    return runProgram(TOLVAN_CONVERT, dir.path(), args);
  }

  ScratchDir dir;
};

TEST_F(ConvertProcess, TextReportAndAModuleBothPlayersLoad) {
  Outcome o = run({"THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(lines(o.out), (std::vector<std::string>{
                              "THREE.MID  ->  THREE.XM",
                              "  MIDI file      format 1, tracks 1, channels 2, bars 1",
                              "  MIDI events    notes 4, pan 1, volume 0, expression 0, "
                              "modulation 0, pitch 0, tempo 0",
                              "  XM module      channels 4, length 1, patterns 1, instruments 2, "
                              "notes 4",
                              "  Lost notes     channels 0, instruments 0, drums 0, zero volume 0, "
                              "range 0, total 0",
                              "  Undefined      none",
                              "  Unused drums   2",
                          }));
  // The figures begin with the channels and end with instruments and samples, not notes: the piano
  // has 1 sample and the kit 3, which makes 4. FIVE.MID therefore expects 4 as well, although it
  // plays six notes.
  EXPECT_TRUE(moduleFileMatches(dir.file("THREE.XM"), {4, 1, 1, 2, 4}));
}

TEST_F(ConvertProcess, JsonReportsEveryFileAndOneFailureGivesStatusOne) {
  Outcome o = run({"--report", "json", "THREE.MID", "NONE.MID", "FIVE.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "tolvan-convert: NONE.MID: Can't open the file: No such file or directory\n");
  std::vector<Json> json = reportObjects(o.out);
  ASSERT_EQ(json.size(), 4u) << o.out;
  EXPECT_EQ(json[3], Json::parse(R"({"version":1,"summary":{"files":3,"converted":2,"skipped":0,
      "failed":1}})"));
  EXPECT_EQ(json[0]["file"], "THREE.MID");
  EXPECT_EQ(json[0]["output"], "THREE.XM");
  EXPECT_EQ(json[0]["ok"], true);
  EXPECT_EQ(json[0]["midi"]["format"], 1);
  EXPECT_EQ(json[1], Json::parse(R"({"version":1,"file":"NONE.MID","output":null,"ok":false,
      "skipped":false,"error":{"title":"File Error","message":"Can't open the file",
      "file":"NONE.MID","reason":"No such file or directory","hint":""},"midi":null,"xm":null})"));
  // Auto is worked out for each file: 3 + 1 notes need 4 channels, 5 + 1 need 6.
  EXPECT_EQ(json[0]["xm"]["channels"], 4);
  EXPECT_EQ(json[2]["xm"]["channels"], 6);
  EXPECT_EQ(json[2]["xm"]["unusedDrums"], Json::array({2}));
  EXPECT_TRUE(moduleFileMatches(dir.file("FIVE.XM"), {6, 1, 1, 2, 4}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("NONE.XM")));
}

// The game-music extensions by their flags: a song whose loop is marked from bar 2 to bar 4, with
// a note above the XM range and a snare that only the kit's second part holds. The report says
// where the loop is, what was folded and the parts; the module restarts at the loop.
TEST_F(ConvertProcess, GameMusicExtensionsReportTheLoopFoldsAndDrumParts) {
  std::array<uint8_t, 96> keys{};
  keys[38] = 1;
  keys[39] = 2;
  writeXi(dir.file("drums2.xi"), xiDrumKit("Kit 2", {xiSample("none", 8), xiSample("snare", 64),
                                                     xiSample("clap", 64)}, keys));
  PatchBuilder().inst(0, "piano.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumPart2", "drums2.xi").write(dir.file("gm.mxp"));
  SmfTrack t{{0, {0xC0, 0}},           {0, {0x90, 100, 100}}, {0, {0x99, 36, 110}},
             {96, {0x89, 36, 0}},      {0, {0x80, 100, 0}},   {288, smf::text(6, "loopStart")},
             {0, {0x99, 38, 100}},     {96, {0x89, 38, 0}},   {672, smf::text(6, "loopEnd")},
             {0, {0x90, 60, 100}},     {96, {0x80, 60, 0}},   {0, smf::endOfTrack()}};
  writeFileBytes(dir.file("LOOP.MID"), SmfBuilder().track(t).bytes());
  std::vector<std::string> flags = {"--loop-points", "--drum-parts", "--fold-high-notes"};

  std::vector<std::string> args = flags;
  args.push_back("LOOP.MID");
  Outcome text = run(args);
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> out = lines(text.out);
  ASSERT_GE(out.size(), 4u) << text.out;
  std::vector<std::string> last(out.end() - 4, out.end());
  EXPECT_EQ(last, (std::vector<std::string>{
                      "  Loop           from bar 2 beat 1 (loopStart) to before bar 4 beat 1 "
                      "(loopEnd); restart at order 1 of 3",
                      "  Folded notes   1",
                      "  Drum parts     part 2: unused 2",
                      "  Extensions     loop-points,drum-parts,fold-high-notes",
                  }));
  XmModuleHeader h{};
  Bytes xm = readFileBytes(dir.file("LOOP.XM"));
  ASSERT_GE(xm.size(), XmModuleHeader::kSize);
  std::copy(xm.begin(), xm.begin() + XmModuleHeader::kSize, h.bytes);
  EXPECT_EQ(h.get(XmModuleHeader::kRestart), 1);
  EXPECT_EQ(h.get(XmModuleHeader::kSongLength), 3);
  EXPECT_TRUE(moduleFileMatches(dir.file("LOOP.XM"), {2, 3, 3, 3, 1 + 3 + 3}));

  args.insert(args.begin(), {"--report", "json"});
  Outcome json = run(args);
  ASSERT_EQ(json.status, 0) << json.err;
  Json report = reportObject(json.out);
  EXPECT_EQ(report["gameMusic"], Json::parse(R"({"loop":{"looped":true,"startMark":"loopStart",
      "start":{"bar":2,"beat":1},"endMark":"loopEnd","end":{"bar":4,"beat":1},"restart":1,
      "length":3},"foldedNotes":1,"drumParts":{"parts":2,"played":[{"part":2,"unused":[2]}]}})"));
  EXPECT_EQ(report["extensions"],
            Json::parse(R"({"loop-points":true,"drum-parts":true,"fold-high-notes":true})"));

  Outcome musical = run({"--musical", "--report", "json", "LOOP.MID"});
  ASSERT_EQ(musical.status, 0) << musical.err;
  report = reportObject(musical.out);
  EXPECT_EQ(report["gameMusic"]["loop"]["restart"], 1);
  EXPECT_EQ(report["gameMusic"]["loop"]["length"], 3);
  EXPECT_EQ(report["gameMusic"]["foldedNotes"], 1);
  EXPECT_TRUE(moduleRenders(readFileBytes(dir.file("LOOP.XM"))));

  report = reportObject(run({"--report", "json", "LOOP.MID"}).out);
  EXPECT_FALSE(report.contains("gameMusic"));
  EXPECT_EQ(report["xm"]["lost"]["range"], 1);
}

// One thread converts both files with the same settings record: the second starts from Auto
// again, whichever width the first needed.
TEST_F(ConvertProcess, AutoChannelsStartAfreshForEachFileOfAThread) {
  Outcome o = run({"--report", "json", "-j", "1", "THREE.MID", "FIVE.MID"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<Json> json = reportObjects(o.out);
  ASSERT_EQ(json.size(), 3u) << o.out;
  EXPECT_EQ(json[0]["xm"]["channels"], 4);
  EXPECT_EQ(json[1]["xm"]["channels"], 6);
}

TEST_F(ConvertProcess, DryRunReportsAndWritesNothing) {
  std::vector<std::string> before = dir.entries();
  Outcome o = run({"-n", "--report", "json", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  Json report = reportObject(o.out);
  EXPECT_EQ(report["output"], nullptr);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_TRUE(report["midi"].is_object());
  EXPECT_EQ(dir.entries(), before);
  o = run({"--dry-run", "THREE.MID"});
  EXPECT_EQ(lines(o.out)[0], "THREE.MID  (dry run: nothing written)");
  EXPECT_EQ(dir.entries(), before);
}

// The options change this run only: the settings and patch files stay byte for byte.
TEST_F(ConvertProcess, OptionsOverrideTheSettingsFileForThisRunOnly) {
  SettingsBuilder().patchConfigFile("gm.mxp").value("Channels", 8).value("Optimization", 3)
      .write(dir.file("TOLVAN.INI"));
  std::string ini = readFileText(dir.file("TOLVAN.INI"));
  std::string mxp = readFileText(dir.file("gm.mxp"));
  Outcome o = run({"--report", "json", "-c", "2", "-o", "OUT.XM", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  Json report = reportObject(o.out);
  EXPECT_EQ(report["xm"]["channels"], 2);
  EXPECT_EQ(report["xm"]["lost"]["channels"], 2);
  EXPECT_TRUE(moduleFileMatches(dir.file("OUT.XM"), {2, 1, 1, 2, 4}));

  // Channel 1 may use XM channel 1 only: two of its three notes are lost; no drums, no kit.
  o = run({"--report", "json", "--allow", "1=1", "--drum-channel", "none", "--settings",
           "TOLVAN.INI", "-n", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  report = reportObject(o.out);
  EXPECT_EQ(report["xm"]["channels"], 8);
  EXPECT_EQ(report["xm"]["lost"]["channels"], 2);
  EXPECT_EQ(report["xm"]["drumKit"], false);
  EXPECT_EQ(report["xm"]["unusedDrums"], Json::array());

  // A patch file named on the command line replaces the one the settings name.
  PatchBuilder().inst(0, "missing.xi").drumChan(0).write(dir.file("other.mxp"));
  o = run({"-p", "other.mxp", "THREE.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "tolvan-convert: THREE.MID: missing.xi: Can't open the instrument file: "
                   "No such file or directory\n");
  EXPECT_EQ(readFileText(dir.file("TOLVAN.INI")), ini);
  EXPECT_EQ(readFileText(dir.file("gm.mxp")), mxp);
}

TEST_F(ConvertProcess, SettingsAreTakenAsTheDialogWouldShowThem) {
  SettingsBuilder().patchConfigFile("gm.mxp").value("Channels", 5).write(dir.file("TOLVAN.INI"));
  Outcome o = run({"--report", "json", "-n", "THREE.MID"});
  EXPECT_EQ(reportObject(o.out)["xm"]["channels"], 4);
}

// A patch file that cannot be read or holds no patch table fails the run, however it was named:
// a module without instruments would lose every note and still be called converted.
TEST_F(ConvertProcess, APatchFileThatIsMissingOrNoPatchFileFailsTheRun) {
  ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0600), 0);
  writeFileText(dir.file("plain.ini"), "[Other]\nInst0=piano.xi\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-p", "NOPE.MXP"}, "NOPE.MXP: Patch file - NOPE.MXP doesn't exist: No such file or directory"},
      {{"-p", "FIFO"}, "FIFO: Patch file - FIFO doesn't exist: Not a regular file"},
      {{"-p", "."}, ".: Patch file - . doesn't exist: Is a directory"},
      {{"-p", "FIVE.MID"}, "FIVE.MID: Not a patch file: it holds binary data"},
      {{"-p", "plain.ini"}, "plain.ini: Not a patch file: it has no [Patches] section"},
  };
  std::vector<std::string> before = dir.entries();
  for (const auto& c : cases) {
    for (const char* mode : {"", "-n", "--check-patches"}) {
      std::vector<std::string> args = c.args;
      if (*mode) args.push_back(mode);
      args.push_back("THREE.MID");
      Outcome o = run(args);
      EXPECT_EQ(o.status, 1) << c.message << " " << mode;
      EXPECT_EQ(o.err, "tolvan-convert: " + c.message + "\n") << mode;
    }
  }
  EXPECT_EQ(dir.entries(), before);
  std::filesystem::remove(dir.file("gm.mxp"));
  Outcome o = run({"THREE.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "tolvan-convert: gm.mxp: Patch file - gm.mxp doesn't exist: "
                   "No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("THREE.XM")));
}

TEST_F(ConvertProcess, UsageErrorsGiveStatusTwoAndAHint) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--frobnicate", "THREE.MID"},
      {"-q", "12", "THREE.MID"},
      {"-c", "5", "THREE.MID"},
      {"-c", "34", "THREE.MID"},
      {"--round", "up", "THREE.MID"},
      {"--drum-channel", "17", "THREE.MID"},
      {"--allow", "17=1", "THREE.MID"},
      {"--allow", "1=0-3", "THREE.MID"},
      {"--report", "xml", "THREE.MID"},
      {"--progress", "sometimes", "THREE.MID"},
      {"-o", "X.XM", "THREE.MID", "FIVE.MID"},
  };
  std::vector<std::string> before = dir.entries();
  for (const auto& args : cases) {
    Outcome o = run(args);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(o.status, 2) << shown;
    EXPECT_EQ(o.out, "") << shown;
    std::vector<std::string> err = lines(o.err);
    ASSERT_EQ(err.size(), 2u) << o.err;
    EXPECT_EQ(err[0].rfind("tolvan-convert: ", 0), 0u) << o.err;
    EXPECT_EQ(err[1], "Try 'tolvan-convert --help' for more information.");
  }
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(run({"--help"}).status, 0);
  EXPECT_EQ(lines(run({"-V"}).out)[0], std::string("tolvan-convert ") + TOLVAN_VERSION);
}

// A settings file that is no regular file would block (a FIFO) or read as garbage (a device):
// it is a usage error that says why, and nothing is written.
TEST_F(ConvertProcess, TheSettingsFileMustBeARegularFile) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--settings", "/dev/zero", "THREE.MID"}, "'/dev/zero': not a regular file"},
      {{"--settings", ".", "THREE.MID"}, "'.': not a regular file"},
      {{"--settings", "NOPE.INI", "THREE.MID"}, "'NOPE.INI': No such file or directory"},
  };
  std::vector<std::string> before = dir.entries();
  for (const auto& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.reason;
    EXPECT_TRUE(contains(o.err, "tolvan-convert: --settings: " + c.reason + "; it takes "))
        << o.err;
  }
  EXPECT_EQ(dir.entries(), before);
}

// The options as --help lists them: each name, and whether it takes a value.
struct HelpOption {
  std::vector<std::string> names;
  bool takesValue;
};

std::vector<HelpOption> helpOptions(const std::string& help) {
  std::vector<HelpOption> options;
  for (const std::string& line : lines(help)) {
    if (line.rfind("  -", 0) != 0) continue;
    std::string head = line.substr(2, line.find("  ", 2) - 2);
    std::size_t space = head.find(' ');
    HelpOption option{{}, space != std::string::npos};
    std::stringstream names(head.substr(0, space));
    for (std::string name; std::getline(names, name, ',');) option.names.push_back(name);
    options.push_back(option);
  }
  return options;
}

// Every option refuses a bad value in one form, "tolvan-convert: OPTION: what is wrong; it
// takes ...", exit status 2: values after a space or "=", and a value given to a switch.
TEST_F(ConvertProcess, EveryOptionOfTheHelpRefusesABadValueInOneForm) {
  // What no option takes; a path option takes any name but an empty one.
  const std::map<std::string, std::string> bad = {
      {"--output", ""}, {"--patches", ""}, {"--drum-xi", ""}};
  std::vector<HelpOption> options = helpOptions(run({"--help"}).out);
  ASSERT_GT(options.size(), 40u);
  std::vector<std::string> before = dir.entries();
  auto check = [&](const std::vector<std::string>& args, const std::string& name,
                   const std::string& takes) {
    Outcome o = run(args);
    std::string shown = args[0] + (args.size() > 2 ? " " + args[1] : "");
    EXPECT_EQ(o.status, 2) << shown << "\n" << o.err;
    std::vector<std::string> err = lines(o.err);
    ASSERT_EQ(err.size(), 2u) << shown << "\n" << o.err;
    EXPECT_EQ(err[0].rfind("tolvan-convert: " + name + ": ", 0), 0u) << shown << "\n" << o.err;
    EXPECT_TRUE(contains(err[0], "; it takes " + takes)) << shown << "\n" << o.err;
    EXPECT_EQ(err[1], "Try 'tolvan-convert --help' for more information.");
  };
  for (const HelpOption& option : options) {
    const std::string& name = option.names.back();
    if (!option.takesValue) {
      for (const std::string& n : option.names) check({n + "=x", "THREE.MID"}, n, "no value");
      continue;
    }
    auto given = bad.find(name);
    std::string value = given == bad.end() ? "@bad@" : given->second;
    for (const std::string& n : option.names) {
      check({n, value, "THREE.MID"}, name, "");
      if (n.rfind("--", 0) == 0) check({n + "=" + value, "THREE.MID"}, name, "");
    }
    check({"THREE.MID", option.names[0]}, name, "");  // no value at all
  }
  EXPECT_EQ(dir.entries(), before);
}

TEST_F(ConvertProcess, TheProgressBarShowsEachStageOnStandardError) {
  // The bar has to be forced, since standard error is a file here and not a terminal.
  Outcome o = run({"--progress", "always", "--report", "none", "THREE.MID"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  for (const char* stage : {"Loading MIDI File", "Calculating Required Channels",
                            "Converting Data", "Writing XM File"}) {
    EXPECT_TRUE(contains(o.err, stage)) << stage;
  }
  EXPECT_TRUE(contains(o.err, "] 100%"));
  // Each line is cleared when its stage ends: nothing but the bar ever reaches the terminal.
  EXPECT_EQ(o.err.find('\n'), std::string::npos);
  EXPECT_EQ(run({"--report", "none", "THREE.MID"}).err, "");  // not a terminal: no bar
}

#ifdef TOLVAN_DEMO
// The README's demo: the generated set converts as it stands, and both players play the module.
TEST(DemoSet, ConvertsInItsFolderAndPlays) {
  ScratchDir dir;
  // The generator both runs in the scratch folder and receives it as its argument.
  Outcome made = runProgram(TOLVAN_DEMO, dir.path(), {dir.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  Outcome o = runProgram(TOLVAN_CONVERT, dir.path(), {"demo.mid"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(contains(o.out, "demo.mid  ->  demo.XM\n")) << o.out;
  EXPECT_TRUE(contains(o.out, "total 0\n  Undefined      none\n  Unused drums   none\n"))
      << o.out;
  // Renders 20 seconds, less than the song's length, so both players should fill the whole span;
  // the check below leaves 0.1 s of tolerance.
  ModuleReport report = inspectModuleFile(dir.file("demo.XM"), 20.0);
  for (const PlayerReport* p : {&report.openmpt, &report.xmp}) {
    EXPECT_TRUE(p->loaded && p->rendered) << p->error;
    EXPECT_EQ(p->counts.instruments, 4);
    EXPECT_EQ(p->counts.orders, 9);  // 16 bars of two bars a pattern, and the last note-off
    EXPECT_GE(p->secondsRendered, 19.9);  // the song lasts about 36 s
  }
}
#endif
}  // namespace

// Extensions: the settings file's keys, the flags over them, the report's member naming them.
TEST_F(ConvertProcess, ExtensionsFromTheSettingsFileAndTheFlags) {
  SettingsBuilder().patchConfigFile("gm.mxp").value("Channels", 0).value("ExactTempo", 1)
      .value("OutputRate", 44000).write(dir.file("EXT.INI"));  // no such rate: off
  Outcome o = run({"--report", "json", "-n", "--settings", "EXT.INI", "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(reportObject(o.out)["extensions"], Json::parse(R"({"exact-tempo":true})"));
  o = run({"--report", "json", "-n", "--settings", "EXT.INI", "--no-exact-tempo", "THREE.MID"});
  EXPECT_FALSE(reportObject(o.out).contains("extensions")) << o.out;

  o = run({"--report", "json", "--musical", "--no-bend-range", "--output-rate", "48000",
           "THREE.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  // In the order of the extension table, the last member of the report.
  Json report = reportObject(o.out);
  ASSERT_FALSE(report.empty()) << o.out;
  EXPECT_EQ(std::prev(report.end()).key(), "extensions");
  EXPECT_EQ(report.back(), Json::parse(R"({"format0":true,"velocity-curve":true,
      "sustain-pedal":true,"exact-tempo":true,"release-tails":true,"tail-channels":2,
      "note-delay":true,"envelope-timing":true,"output-rate":48000,"loop-points":true,
      "drum-parts":true,"fold-high-notes":true,"default-program":true,"drum-kits":true,
      "unused-instruments":true,"unused-samples":true})"));
  // Auto gives the four channels the notes need and the two for tails.
  EXPECT_TRUE(moduleFileMatches(dir.file("THREE.XM"), {6, 1, 1, 2, 4}));
  o = run({"-n", "--tail-channels", "3", "THREE.MID"});
  EXPECT_TRUE(contains(o.out, "  Extensions     tail-channels=3\n")) << o.out;
  for (const char* bad : {"0", "31", "x"}) {
    EXPECT_EQ(run({"--tail-channels", bad, "THREE.MID"}).status, 2) << bad;
  }
  EXPECT_EQ(run({"--output-rate", "44000", "THREE.MID"}).status, 2);
}

// Format 0 and RMID files name the flag that reads them, in a conversion and in --info alike,
// and --info reads them with it; a format 2 file gets no such hint.
TEST_F(ConvertProcess, FilesOnlyFormat0ReadsNameTheFlagAndInfoReadsThem) {
  SmfTrack t{{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, smf::endOfTrack()}};
  Bytes zero = SmfBuilder().format(0).track(t).bytes();
  writeFileBytes(dir.file("ZERO.MID"), zero);
  writeFileBytes(dir.file("TWO.MID"), SmfBuilder().format(2).track(t).bytes());
  Bytes rmid{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
  Bytes format1 = smf::chordSong(1);
  for (int shift : {0, 8, 16, 24}) rmid.push_back(static_cast<uint8_t>(format1.size() >> shift));
  rmid.insert(rmid.end(), format1.begin(), format1.end());
  writeFileBytes(dir.file("SONG.RMI"), rmid);
  const std::string hint = "tolvan-convert: --format0 reads format 0 and RMID files";
  const struct {
    const char* file;
    const char* message;
    bool hinted;
  } cases[] = {
      {"ZERO.MID", "The MIDI file is not a format 1 MIDI file", true},
      {"SONG.RMI", "The file is not a MIDI file", true},
      {"TWO.MID", "The MIDI file is not a format 1 MIDI file", false},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"-n", "--info"}) {
      Outcome o = run({mode, c.file});
      EXPECT_EQ(o.status, 1) << c.file << " " << mode;
      std::vector<std::string> expected{std::string("tolvan-convert: ") + c.file + ": " + c.message};
      if (c.hinted) expected.push_back(hint);
      EXPECT_EQ(lines(o.err), expected) << c.file << " " << mode;
    }
  }
  Outcome o = run({"--format0", "ZERO.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(contains(o.out, "format 0, tracks 1, channels 1")) << o.out;
  EXPECT_TRUE(moduleFileMatches(dir.file("ZERO.XM"), {2, 1, 1, 1, 1}));
  o = run({"--info", "--musical", "ZERO.MID", "SONG.RMI"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(contains(o.out, "ZERO.MID\n  MIDI file      format 0, tracks 1, division 96\n"))
      << o.out;
  EXPECT_TRUE(contains(o.out, "notes 1, programs 0")) << o.out;
  EXPECT_TRUE(contains(o.out, "SONG.RMI\n  MIDI file      format 1, tracks 1")) << o.out;
}

// --info streams the file: a song with one 1 GiB text event (a sparse file) is read within a
// few hundred megabytes of address space, as a conversion reads it.
TEST_F(ConvertProcess, InfoReadsAGigabyteEventWithinTheReadersMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
#endif
  const uint32_t textBytes = 1u << 30;
  Bytes head = SmfBuilder().trackCount(1).bytes();
  Bytes track{'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x01};
  Bytes length = smf::varLen(textBytes);
  track.insert(track.end(), length.begin(), length.end());
  head.insert(head.end(), track.begin(), track.end());
  const Bytes tail{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
  std::string path = dir.file("BIG.MID");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  off_t at = static_cast<off_t>(head.size()) + textBytes;
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
  close(fd);
  Outcome o = runProgram("/bin/sh", dir.path(),
                         {"-c", std::string("ulimit -v 400000 && exec ") + TOLVAN_CONVERT +
                                    " --info BIG.MID"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(contains(o.out, "Channel 1      notes 1, ")) << o.out;
}

// A split kit: drums.xi plays the kick, its further part drums2.xi the snare and the clap.
void writeSplitKit(ScratchDir& dir) {
  std::array<uint8_t, 96> keys{};
  keys[38] = 1;
  keys[39] = 2;
  writeXi(dir.file("drums2.xi"), xiDrumKit("Kit 2", {xiSample("none", 8), xiSample("snare", 64),
                                                     xiSample("clap", 64)}, keys));
  PatchBuilder().inst(0, "piano.xi").inst(5, "missing.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumPart2", "drums2.xi").write(dir.file("gm.mxp"));
}

// The JSON reports of a run without what only writing gives (the module's name).
std::string withoutOutputs(std::string report) {
  for (std::size_t at; (at = report.find("\"output\":\"")) != std::string::npos;) {
    std::size_t end = report.find('"', at + 10);
    report.replace(at, end + 1 - at, "\"output\":null");
  }
  return report;
}

// A dry run fails where the run fails and reports what it reports, under every extension: a
// song whose drums play from the kit's further part, one with a program the set lacks.
TEST_F(ConvertProcess, ADryRunFollowsTheRunUnderEveryExtension) {
  writeSplitKit(dir);
  SmfTrack t{{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x99, 38, 110}}, {96, {0x89, 38, 0}},
             {0, {0x80, 60, 0}}, {0, smf::endOfTrack()}};
  writeFileBytes(dir.file("SNARE.MID"), SmfBuilder().track(t).bytes());
  t[0] = {0, {0xC0, 5}};
  writeFileBytes(dir.file("LACKS.MID"), SmfBuilder().track(t).bytes());
  std::vector<std::vector<std::string>> flagSets = {{}, {"--musical"}};
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    std::vector<std::string> flags{std::string("--") + info.flag};
    if (info.value) flags.push_back(info.id == Ext::OutputRate ? "44100" : "2");
    flagSets.push_back(flags);
  }
  for (bool partMissing : {false, true}) {
    if (partMissing) std::filesystem::remove(dir.file("drums2.xi"));
    for (const auto& flags : flagSets) {
      std::vector<std::string> args = flags;
      args.insert(args.end(), {"--report", "json", "SNARE.MID", "LACKS.MID", "THREE.MID"});
      Outcome real = run(args);
      args.insert(args.begin(), "-n");
      Outcome dry = run(args);
      std::string shown = (flags.empty() ? "(none)" : flags[0]) + (partMissing ? ", part missing" : "");
      EXPECT_EQ(dry.status, real.status) << shown << "\n" << dry.err << real.err;
      EXPECT_EQ(dry.err, real.err) << shown;
      EXPECT_EQ(withoutOutputs(dry.out), withoutOutputs(real.out)) << shown;
    }
  }
}

// --check-patches checks the kit's further parts as well: a deleted one fails the check, as it
// would fail a conversion with --drum-parts.
TEST_F(ConvertProcess, CheckPatchesChecksTheFurtherKitParts) {
  writeSplitKit(dir);
  Outcome o = run({"--check-patches"});
  EXPECT_EQ(o.status, 1) << o.out;  // missing.xi
  EXPECT_TRUE(contains(o.out, "  kit  0 Standard part 2             drums2.xi  ok, 3 samples"))
      << o.out;
  PatchBuilder().inst(0, "piano.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumPart2", "drums2.xi").write(dir.file("gm.mxp"));
  EXPECT_EQ(run({"--check-patches"}).status, 0);
  std::filesystem::remove(dir.file("drums2.xi"));
  o = run({"--check-patches"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.out, "  kit  0 Standard part 2             drums2.xi  can't be opened: "
                              "No such file or directory\n"))
      << o.out;
  Json kits = reportObject(run({"--check-patches", "--report", "json"}).out)["drumKits"];
  ASSERT_EQ(kits.size(), 1u) << kits;
  EXPECT_EQ(kits[0]["program"], 0);
  EXPECT_EQ(kits[0]["files"][0]["xi"], "drums2.xi");
  EXPECT_EQ(kits[0]["files"][0]["status"], "missing");
  EXPECT_EQ(run({"--drum-parts", "THREE.MID"}).status, 1);
  // The further kits of the bank are checked too, with their parts.
  writeXi(dir.file("drums2.xi"), xiInstrument("Part"));
  PatchBuilder().inst(0, "piano.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumPart2", "drums2.xi").set("DrumKit16", "drums.xi")
      .set("DrumKit16Part2", "gone-k16-2.xi").write(dir.file("gm.mxp"));
  o = run({"--check-patches"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.out, "  kit  16 Power                      drums.xi  ok, 3 samples"))
      << o.out;
  EXPECT_TRUE(contains(o.out, "  kit  16 Power part 2               gone-k16-2.xi  can't be "
                              "opened: No such file or directory\n"))
      << o.out;
  kits = reportObject(run({"--check-patches", "--report", "json"}).out)["drumKits"];
  ASSERT_EQ(kits.size(), 2u) << kits;
  EXPECT_EQ(kits[1]["program"], 16);
  EXPECT_EQ(kits[1]["files"][0]["xi"], "drums.xi");
  EXPECT_EQ(kits[1]["files"][0]["status"], "ok");
  EXPECT_EQ(kits[1]["files"][1]["status"], "missing");
  std::filesystem::remove(dir.file("drums2.xi"));
  // A song's drums miss the kit when the conversion would take the missing part.
  EXPECT_TRUE(contains(run({"--check-patches", "--drum-parts", "THREE.MID"}).out,
                       "THREE.MID: every program it uses is mapped; its drums have no usable kit"));
  EXPECT_TRUE(contains(run({"--check-patches", "THREE.MID"}).out,
                       "THREE.MID: every program it uses is mapped\n"));
}

// -v names the kit's further parts too when they were found elsewhere than the patch file says.
TEST_F(ConvertProcess, VerboseNamesKitPartsFoundBesideThePatchFile) {
  writeSplitKit(dir);
  std::filesystem::create_directory(dir.file("set"));
  std::filesystem::rename(dir.file("drums2.xi"), dir.file("set/drums2.xi"));
  std::filesystem::rename(dir.file("gm.mxp"), dir.file("set/gm.mxp"));
  Outcome o = run({"-v", "-n", "--drum-parts", "-p", "set/gm.mxp", "--report", "none",
                   "THREE.MID"});
  EXPECT_TRUE(contains(o.err, "tolvan-convert: drum kit DrumPart2: XI file set/drums2.xi (the "
                              "patch file names drums2.xi)\n"))
      << o.err;
}
