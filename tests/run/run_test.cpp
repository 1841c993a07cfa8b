// The conversion run end to end over real files, through a host that records what it was asked
// to show and answers the report as the test says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/conv_error.h"
#include "run/conversion_run.h"
#include "midi_builder.h"
#include "module_check.h"
#include "scratch.h"
#include "xi_builder.h"

namespace {
// Stands in for the user interface. Callbacks append one line to the log in the order they arrive,
// so comparing the whole vector checks both what was shown and when. The report's answer is fixed
// at construction, so a run never waits for a user.
class ScriptedHost : public ConversionHost {
public:
  explicit ScriptedHost(ReportAnswer answer) : answer_(answer) {}
  void beginWait() override { log.push_back("wait"); }
  void endWait() override { log.push_back("main"); }
  void showMessage(const char* title, const char* text) override {
    // Joined in the same "title: message" form that the tests build from a RunResult, so the two
    // can be compared directly.
    log.push_back(std::string(title) + ": " + text);
  }
  ReportAnswer showReport(const ConvSettings& settings, const MidiStats& midi,
                          const ConvStats& conv) override {
    // The channel count is taken from the settings at the moment of the report, which makes a
    // computed Auto count visible in the log, as in "report 6".
    log.push_back("report " + std::to_string(settings.channels));
    midiNotes = midi.notes;
    placedNotes = conv.notes;
    return answer_;
  }

  std::vector<std::string> log;
  uint32_t midiNotes = 0;
  uint32_t placedNotes = 0;

private:
  ReportAnswer answer_;
};

// A format-1 file of one track: program 0 on channel 1, then `chord` notes at once, a beat long,
// placed in grid pattern `lastPattern` (one pattern is a 4/4 bar at 1/64 quantisation).
Bytes songBytes(int chord, int lastPattern = 0, int channel = 1) {
  // A pattern is four beats of 96 ticks, or 384. For lastPattern 254 the chord starts at tick
  // 97536, the first tick of pattern 254, counting from zero.
  uint32_t at = static_cast<uint32_t>(lastPattern) * 4 * 96;
  // Channels are passed as 1 to 16, but the low four bits of a MIDI status byte hold 0 to 15,
  // hence the minus one here and in the program change.
  uint8_t status = static_cast<uint8_t>(0x90 | (channel - 1));
  SmfTrack track{{0, {static_cast<uint8_t>(0xC0 | (channel - 1)), 0}}};
  for (int i = 0; i < chord; ++i) {
    // Times are deltas from the previous event. The first note carries the whole wait and the
    // others follow at 0, so they sound together, two semitones apart from key 60 upwards.
    track.push_back({i == 0 ? at : 0, {status, static_cast<uint8_t>(60 + 2 * i), 100}});
  }
  for (int i = 0; i < chord; ++i) {
    // A note-on with velocity 0 is a note-off in MIDI. The first release waits the 96 ticks of a
    // beat and the others add 0, so the chord ends together.
    track.push_back({i == 0 ? 96u : 0u, {status, static_cast<uint8_t>(60 + 2 * i), 0}});
  }
  track.push_back({0, smf::endOfTrack()});
  return SmfBuilder().track(track).bytes();
}

// Prepares a folder with a two-note song and one piano instrument, plus settings under which a
// plain run succeeds. The members are public because the failure table's lambdas reach them
// through a RunTest reference, which protected access would not allow from a derived test class.
class RunTest : public ::testing::Test {
public:
  RunTest() : settings(std::make_unique<ConvSettings>()) {
    setStartupSettings(*settings);
    // With drumChan 0 a run needs no drum kit. A fixed count of 4 channels also keeps the Auto
    // calculation, chosen by 0, out of the tests that don't ask for it.
    settings->drumChan = 0;
    settings->channels = 4;
    writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
    setField(settings->inst[0], dir.file("piano.xi"));
    setField(settings->name[0], "Piano");
    writeFileBytes(dir.file("SONG.MID"), songBytes(2));
  }

  // Makes a fresh host for the run and replaces the stored log, so a test that runs twice sees
  // just the latest run's entries. A null xmName lets the run derive the output name from the MIDI
  // name.
  RunResult run(ReportAnswer answer, const std::string& midiName, const char* xmName = nullptr) {
    ScriptedHost host(answer);
    RunResult r = runConversion(host, *settings, midiName.c_str(), xmName);
    log = host.log;
    return r;
  }

  ScratchDir dir;
  std::unique_ptr<ConvSettings> settings;
  std::vector<std::string> log;
};

// A dot in a folder name is not an extension, and neither is a dot that starts the file name:
// ".MID" gains ".XM" instead of being cut to nothing. With several dots the last one counts, so
// "song.tar.mid" keeps "song.tar".
TEST(XmFileName, CutsOnlyTheFileNamePartAtItsLastDot) {
  struct Case {
    const char* midi;
    const char* xm;
  } cases[] = {
      {"SONG.MID", "SONG.XM"},
      {"SONG", "SONG.XM"},
      {".MID", ".MID.XM"},
      {"/m/.MID", "/m/.MID.XM"},
      {"/music/MY.DIR/SONG", "/music/MY.DIR/SONG.XM"},
      {"/music/MY.DIR/SONG.MID", "/music/MY.DIR/SONG.XM"},
      {"/midi/song.tar.mid", "/midi/song.tar.XM"},
      {"dir/SONG.", "dir/SONG.XM"},
      {"", ".XM"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmFileNameFor(c.midi), c.xm) << c.midi;
}

// Each failure is shown once with its title and message, between the two swaps of the wait
// picture, and leaves the folder as it was: no XM file, no temporary file.
TEST_F(RunTest, EveryFailureIsShownWithItsTitleAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<std::string(RunTest&)> setUp;  // answers the MIDI file name
    std::vector<std::string> log;
    int16_t channelsAfter;
  };
  const std::string missingDrums = dir.file("nowhere/drums.xi");
  const std::string notXi = dir.file("drums.txt");
  const std::string missingInst = dir.file("gone.xi");
  writeFileText(notXi, "not an instrument");
  std::vector<Case> cases = {
      {"missing MIDI file", [](RunTest& t) { return t.dir.file("NONE.MID"); },
       {"wait", "File Error: Can't open the file", "main"}, 4},
      {"empty file name", [](RunTest&) { return std::string(); },
       {"wait", "File Error: Can't open the file", "main"}, 4},
      {"not a MIDI file",
       [](RunTest& t) {
         writeFileText(t.dir.file("TEXT.MID"), "hello, this is text");
         return t.dir.file("TEXT.MID");
       },
       {"wait", "File Error: The file is not a MIDI file", "main"}, 4},
      {"format 0",
       [](RunTest& t) {
         SmfBuilder().format(0).track({{0, smf::endOfTrack()}}).write(t.dir.file("F0.MID"));
         return t.dir.file("F0.MID");
       },
       {"wait", "File Error: The MIDI file is not a format 1 MIDI file", "main"}, 4},
      {"Auto calculation: drum kit missing",
       [&](RunTest& t) {
         // Zero asks for the Auto count, and working that out already needs the drum kit. The
         // failure therefore comes before any report and leaves -1 in the settings, while the
         // cases with a fixed count keep their 4.
         t.settings->channels = 0;
         t.settings->drumChan = 10;
         setField(t.settings->drumInst, missingDrums);
         return t.dir.file("SONG.MID");
       },
       {"wait", "Conversion Error: Can't open the instrument file - " + missingDrums, "main"},
       -1},
      {"conversion: drum kit not an XI file",
       [&](RunTest& t) {
         t.settings->drumChan = 10;
         setField(t.settings->drumInst, notXi);
         return t.dir.file("SONG.MID");
       },
       {"wait", "Conversion Error: The file - " + notXi + " - is not an XI instrument file",
        "main"},
       4},
      {"conversion: drum channel set, drum kit empty",
       [](RunTest& t) {
         t.settings->drumChan = 10;
         return t.dir.file("SONG.MID");
       },
       {"wait", "Conversion Error: Can't open the instrument file - ", "main"}, 4},
      {"writing: instrument file gone",
       [&](RunTest& t) {
         // A missing melodic instrument is noticed at writing, not during conversion. The report
         // has been shown and answered by then, so its entry precedes the message and the title is
         // "File Error".
         setField(t.settings->inst[0], missingInst);
         return t.dir.file("SONG.MID");
       },
       {"wait", "report 4", "File Error: Can't open the instrument file - " + missingInst,
        "main"},
       4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one settings record, and the setups and the runs both change it, one run
    // leaving -1 channels. These fields are put back first so that no case inherits another's
    // fault.
    settings->channels = 4;
    settings->drumChan = 0;
    setField(settings->drumInst, "");
    setField(settings->inst[0], dir.file("piano.xi"));
    std::string midi = c.setUp(*this);
    // The listing has to follow setUp, which may add a MIDI file of its own. Taken earlier, it
    // would count that file as something the run left behind.
    std::vector<std::string> before = dir.entries();
    RunResult r = run(ReportAnswer::Save, midi);
    EXPECT_EQ(r.outcome, RunOutcome::Failed);
    EXPECT_EQ(log, c.log);
    // The last entry is "main" from endWait, so the message is the one before it.
    EXPECT_EQ(r.errorTitle + ": " + r.errorMessage, log[log.size() - 2]);
    EXPECT_EQ(settings->channels, c.channelsAfter);
    EXPECT_EQ(dir.entries(), before);
  }
}

TEST_F(RunTest, AFileThatCannotBeCreatedIsAFileError) {
  // The song itself is good, so the run gets as far as the report. The bad output folder shows up
  // once Save has been answered.
  RunResult r = run(ReportAnswer::Save, dir.file("SONG.MID"), "/nonexistent-dir/OUT.XM");
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "report 4", "File Error: Can't create the file",
                                           "main"}));
}

// An output that reaches one of the run's inputs, by its name, a link or a hard link, is
// refused before anything is written: the input stays as it was and no file is added.
TEST_F(RunTest, AnOutputThatIsAnInputIsRefused) {
  writeXi(dir.file("kit.xi"), xiInstrument("Kit"));
  setField(settings->drumInst, dir.file("kit.xi"));
  // The kit's further parts and the further kits are inputs too, read or not (their settings
  // are off).
  for (const char* xi : {"kit2.xi", "kit16.xi", "kit16-2.xi"}) {
    writeXi(dir.file(xi), xiInstrument("Kit"));
  }
  writeFileText(dir.file("gm.mxp"), "[Patches]\nDrumPart2=" + dir.file("kit2.xi") +
                                        "\nDrumKit16=" + dir.file("kit16.xi") +
                                        "\nDrumKit16Part2=" + dir.file("kit16-2.xi") + "\n");
  setField(settings->patchConfigFile, dir.file("gm.mxp"));
  writeFileText(dir.file("TOLVAN.INI"), "[Config]\n");
  std::filesystem::create_symlink("SONG.MID", dir.file("link.XM"));
  std::filesystem::create_hard_link(dir.file("piano.xi"), dir.file("hard.XM"));
  for (const char* output : {"piano.xi", "kit.xi", "kit2.xi", "kit16.xi", "kit16-2.xi",
                             "gm.mxp", "TOLVAN.INI", "link.XM", "hard.XM"}) {
    SCOPED_TRACE(output);
    std::string target = dir.file(output);
    Bytes before = readFileBytes(target);
    std::vector<std::string> entries = dir.entries();
    ScriptedHost host(ReportAnswer::Save);
    std::string settingsFile = dir.file("TOLVAN.INI");
    RunResult r = runConversion(host, *settings, dir.file("SONG.MID").c_str(), target.c_str(),
                                Extensions{}, settingsFile.c_str());
    EXPECT_EQ(r.outcome, RunOutcome::Failed);
    EXPECT_EQ(r.errorTitle + ": " + r.errorMessage, "File Error: Can't create the file");
    EXPECT_EQ(readFileBytes(target), before);
    EXPECT_EQ(dir.entries(), entries);
  }
}

// A patch file rewritten between two runs of one program names the inputs of the second run,
// however soon after the first it changes and whatever times and size it keeps.
TEST_F(RunTest, APatchFileChangedSinceTheLastRunNamesTheNextRunsInputs) {
  for (const char* xi : {"kitA.xi", "kitB.xi"}) writeXi(dir.file(xi), xiInstrument("Kit"));
  std::string patch = dir.file("gm.mxp");
  setField(settings->patchConfigFile, patch);
  auto runTo = [&](const char* output) {
    ScriptedHost host(ReportAnswer::Save);
    return runConversion(host, *settings, dir.file("SONG.MID").c_str(),
                         dir.file(output).c_str()).outcome;
  };
  writeFileText(patch, "[Patches]\nDrumPart2=" + dir.file("kitA.xi") + "\n");
  EXPECT_EQ(runTo("kitA.xi"), RunOutcome::Failed);
  struct stat before;
  ASSERT_EQ(stat(patch.c_str(), &before), 0);
  writeFileText(patch, "[Patches]\nDrumPart2=" + dir.file("kitB.xi") + "\n");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, patch.c_str(), times, 0), 0);
  Bytes kit = readFileBytes(dir.file("kitB.xi"));
  EXPECT_EQ(runTo("kitB.xi"), RunOutcome::Failed);
  EXPECT_EQ(readFileBytes(dir.file("kitB.xi")), kit);
  EXPECT_EQ(runTo("kitA.xi"), RunOutcome::Written);
}

// A target the writer refuses by rule is a file error that says why.
TEST_F(RunTest, ARefusedLinkIsAFileErrorWithItsReason) {
  // The link sits at the name derived from SONG.MID and points to a file that does not exist.
  // Simply opening it for writing would create gone.XM through the link.
  std::filesystem::create_symlink("gone.XM", dir.file("SONG.XM"));
  RunResult r = run(ReportAnswer::Save, dir.file("SONG.MID"));
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(r.errorMessage, "Can't create the file - " + dir.file("SONG.XM") +
                                " is a symbolic link to a missing file");
  // is_symlink looks at the link itself without following it, so this shows that the link was not
  // replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("SONG.XM")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("gone.XM")));
}

// A MIDI file that already bears its module's name is never replaced by its own conversion.
TEST_F(RunTest, TheMidiFileItselfIsNeverOverwritten) {
  Bytes midi = songBytes(2);
  writeFileBytes(dir.file("SONG.XM"), midi);
  // The null pass derives SONG.XM from a source already called SONG.XM, and the second names
  // SONG.MID as both source and target. The cast gives both list elements one type, without which
  // the loop's list could not be deduced.
  for (const char* xmName : {static_cast<const char*>(nullptr), "SONG.MID"}) {
    std::string target = xmName ? dir.file(xmName) : std::string();
    std::string source = xmName ? target : dir.file("SONG.XM");
    RunResult r = run(ReportAnswer::Save, source, xmName ? target.c_str() : nullptr);
    EXPECT_EQ(r.outcome, RunOutcome::Failed);
    EXPECT_EQ(log, (std::vector<std::string>{"wait", "report 4",
                                             "File Error: Can't create the file", "main"}));
    // The fixture wrote the same songBytes(2) into SONG.MID, so one expected value serves both
    // passes.
    EXPECT_EQ(readFileBytes(source), midi);
  }
}

// A write that fails part way keeps the module already there byte for byte.
TEST_F(RunTest, AFailedWriteLeavesAnExistingModuleAsItWas) {
  writeFileText(dir.file("SONG.XM"), "the old module");
  std::string gone = dir.file("gone.xi");
  setField(settings->inst[0], gone);
  RunResult r = run(ReportAnswer::Save, dir.file("SONG.MID"));
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(readFileText(dir.file("SONG.XM")), "the old module");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"SONG.MID", "SONG.XM", "piano.xi"}));
}

TEST_F(RunTest, CancelWritesNothingAndSaveWritesBesideTheMidiFile) {
  // Cancel goes first, while the folder holds no module. After the save, SONG.XM would be there
  // whatever Cancel did.
  RunResult cancelled = run(ReportAnswer::Cancel, dir.file("SONG.MID"));
  EXPECT_EQ(cancelled.outcome, RunOutcome::Cancelled);
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "report 4", "main"}));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"SONG.MID", "piano.xi"}));

  RunResult saved = run(ReportAnswer::Save, dir.file("SONG.MID"));
  EXPECT_EQ(saved.outcome, RunOutcome::Written);
  EXPECT_EQ(saved.xmFile, dir.file("SONG.XM"));
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "report 4", "main"}));
  EXPECT_TRUE(moduleFileMatches(saved.xmFile, {4, 1, 1, 1, 1}));
}

TEST_F(RunTest, TwoHundredFiftyFivePatternsPassAndTwoHundredFiftySixAreRefused) {
  writeFileBytes(dir.file("P255.MID"), songBytes(1, 254));
  writeFileBytes(dir.file("P256.MID"), songBytes(1, 255));
  for (const char* name : {"P255.MID", "P256.MID"}) {
    MIDIfile probe(*settings);
    ASSERT_TRUE(probe.load(dir.file(name).c_str()));
    EXPECT_EQ(probe.patternCount(), name[3] == '5' ? 255 : 256) << name;
  }
  RunResult passed = run(ReportAnswer::Save, dir.file("P255.MID"));
  EXPECT_EQ(passed.outcome, RunOutcome::Written);
  EXPECT_TRUE(moduleFileMatches(passed.xmFile, {4, 2, 255, 1, 1}));

  // Auto with a missing drum kit: had a converter been made, its calculation would fail first.
  settings->channels = 0;
  settings->drumChan = 10;
  setField(settings->drumInst, dir.file("none.xi"));
  setConvError(0);
  RunResult refused = run(ReportAnswer::Save, dir.file("P256.MID"));
  EXPECT_EQ(refused.outcome, RunOutcome::Failed);
  EXPECT_EQ(log, (std::vector<std::string>{"wait", std::string("Conversion Error: ") +
                                                       kTooManyPatternsText, "main"}));
  EXPECT_EQ(convError(), 0);
  EXPECT_EQ(settings->channels, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("P256.XM")));
}

// Auto: the report and the module use the computed even count, which stays in the record until
// the next run starts from Auto again and works out its own.
TEST_F(RunTest, AutoReportsAndWritesTheEvenCountAndEachFileGetsItsOwn) {
  // Five notes at once need five channels, rounded up to 6, and three are rounded up to 4. The two
  // files thus give different counts, and one carried over would be noticed.
  writeFileBytes(dir.file("FIVE.MID"), songBytes(5));
  writeFileBytes(dir.file("THREE.MID"), songBytes(3));
  settings->channels = 0;
  RunResult five = run(ReportAnswer::Save, dir.file("FIVE.MID"));
  EXPECT_EQ(five.outcome, RunOutcome::Written);
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "report 6", "main"}));
  EXPECT_EQ(settings->channels, 6);
  std::vector<uint8_t> bytes = readFileBytes(dir.file("FIVE.XM"));
  // Stops the test if the file is too short, before the header byte below is read by index.
  ASSERT_GT(bytes.size(), 70u);
  EXPECT_EQ(bytes[XmModuleHeader::kChannels], 6);
  EXPECT_TRUE(moduleFileMatches(dir.file("FIVE.XM"), {6, 1, 1, 1, 1}));

  // The first run left 6 here, which the next would take as a fixed count and report as 6 instead
  // of 4.
  settings->channels = 0;
  run(ReportAnswer::Cancel, dir.file("THREE.MID"));
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "report 4", "main"}));
}
}  // namespace

// With LoopPoints a loop end at the end of bar 255 cuts the song to 255 patterns before the
// limit applies, though the grid holds the marker's row in a 256th.
TEST_F(RunTest, ALoopEndAtTheEndOfBar255Fits) {
  SmfTrack track{{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {96, {0x90, 60, 0}}};
  track.push_back({255u * 4 * 96 - 96, smf::text(0x06, "loopEnd")});
  track.push_back({0, smf::endOfTrack()});
  writeFileBytes(dir.file("LOOP.MID"), SmfBuilder().track(track).bytes());
  Extensions loops;
  loops.set(Ext::LoopPoints, 1);
  ScriptedHost host(ReportAnswer::Save);
  RunResult r = runConversion(host, *settings, dir.file("LOOP.MID").c_str(), nullptr, loops);
  ASSERT_EQ(r.outcome, RunOutcome::Written) << r.errorMessage;
  EXPECT_TRUE(moduleFileMatches(r.xmFile, {4, 2, 255, 1, 1}));
  RunResult plain = run(ReportAnswer::Save, dir.file("LOOP.MID"));
  EXPECT_EQ(plain.outcome, RunOutcome::Failed);
}
