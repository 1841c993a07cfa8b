// The command line's report says what the song uses that the module leaves out, with the flag
// that carries each, in the text and the JSON form; a song that needs nothing gets no such line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_builder.h"
#include "patch_builder.h"
#include "process_run.h"
#include "report_json.h"
#include "scratch.h"
#include "xi_builder.h"

namespace {
// Each test gets a fresh folder with one patch set and two songs: NEEDY.MID uses four things a
// plain conversion leaves out, PLAIN.MID none of them.
class ReportHints : public ::testing::Test {
protected:
  ReportHints() {
    writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
    std::array<uint8_t, 96> keys{};
    keys[36] = 1;
    writeXi(dir.file("drums.xi"),
            xiDrumKit("Kit", {xiSample("none", 8), xiSample("kick", 64)}, keys));
    PatchBuilder().inst(0, "piano.xi").drumChan(10).drumInst("drums.xi").write(dir.file("gm.mxp"));
    // Controllers 101 and 100 at zero select RPN 0, and controller 6 sets its bend range to 12
    // semitones. Controller 64 goes down and up, hence two pedal events. Program 8 on channel 10
    // asks for a kit the patch set lacks. The second tempo is 100.0625 BPM: against a whole 100, a
    // quarter note is off by 0.375 ms, and over the song's 1.099625 s that makes about 20 ms per
    // minute.
    SmfTrack needy{{0, smf::tempo(500000)}, {0, {0xC0, 0}},        {0, {0xB0, 101, 0}},
                   {0, {0xB0, 100, 0}},     {0, {0xB0, 6, 12}},     {0, {0xB0, 64, 127}},
                   {0, {0x90, 60, 90}},     {0, {0xC9, 8}},         {0, {0x99, 36, 90}},
                   {96, smf::tempo(599625)}, {96, {0x80, 60, 0}},  {0, {0xB0, 64, 0}},
                   {0, smf::endOfTrack()}};
    SmfBuilder().track(needy).write(dir.file("NEEDY.MID"));
    SmfTrack plain{{0, {0xC0, 0}}, {0, {0x90, 60, 90}}, {96, {0x80, 60, 0}},
                   {0, smf::endOfTrack()}};
    SmfBuilder().track(plain).write(dir.file("PLAIN.MID"));
  }

  // Puts the patch set and the dry run before the test's own arguments. File names can stay
  // relative because the program runs in the fixture's folder.
  ProcessOutcome run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-p", "gm.mxp", "-n"});
    return runProcess(TOLVAN_CONVERT, {dir.path(), args});
  }

  ScratchDir dir;
};

TEST_F(ReportHints, TextAndJsonNameWhatIsLeftOutAndTheFlag) {
  ProcessOutcome text = run({"NEEDY.MID"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(contains(text.out, "  Left out       sustain pedal: 2 events (--sustain-pedal, or "
                                 "--musical)\n"
                                 "                 bend range: 12 semitones set by RPN 0, the "
                                 "module bends 2 (--bend-range, or --musical)\n"
                                 "                 tempo drift: 20 ms per minute (--exact-tempo, "
                                 "or --musical)\n"
                                 "                 drum kits: program 8 on the drum channel plays "
                                 "the set's main kit (DrumInst) (--drum-kits, or --musical)\n"))
      << text.out;
  ProcessOutcome json = run({"--report", "json", "NEEDY.MID"});
  Json leftOut = reportObject(json.out)["leftOut"];
  // Stops the test here if the count is wrong, before the fixed positions below are read. The
  // entries come in the same order as the lines of the text form.
  ASSERT_EQ(leftOut.size(), 4u) << json.out;
  EXPECT_EQ(leftOut[0], Json::parse(R"({"key":"sustainPedal","measure":2,
      "text":"sustain pedal: 2 events","flag":"--sustain-pedal"})"));
  EXPECT_EQ(leftOut[2]["key"], "tempoDrift");
  EXPECT_EQ(leftOut[2]["measure"], 20);
  EXPECT_EQ(leftOut[3]["key"], "drumKits");
  EXPECT_EQ(leftOut[3]["measure"], 1);
  // --musical carries them all.
  ProcessOutcome musical = run({"--musical", "NEEDY.MID"});
  EXPECT_EQ(musical.status, 0) << musical.err;
  EXPECT_FALSE(contains(musical.out, "Left out")) << musical.out;

  ProcessOutcome plain = run({"PLAIN.MID"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(contains(plain.out, "Left out")) << plain.out;
  EXPECT_FALSE(contains(plain.out, "Warning")) << plain.out;
  Json report = reportObject(run({"--report", "json", "PLAIN.MID"}).out);
  // With nothing to report, the keys are absent altogether, not null or an empty list.
  EXPECT_FALSE(report.contains("leftOut")) << report;
  EXPECT_FALSE(report.contains("warning")) << report;
}

TEST_F(ReportHints, AFormatZeroSongIsNamedWithTheFlagThatReadsIt) {
  SmfTrack plain{{0, {0xC0, 0}}, {0, {0x90, 60, 90}}, {96, {0x80, 60, 0}},
                 {0, smf::endOfTrack()}};
  // The same events as PLAIN.MID, so the format is what makes this run fail. Even a failed
  // conversion has to carry the hint in its report.
  SmfBuilder().format(0).track(plain).write(dir.file("ZERO.MID"));
  ProcessOutcome o = run({"--report", "json", "ZERO.MID"});
  EXPECT_EQ(o.status, 1);
  Json report = reportObject(o.out);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["leftOut"], Json::parse(R"([{"key":"format0","measure":0,
      "text":"format 0 file","flag":"--format0"}])"));
}

TEST_F(ReportHints, AModuleOverTheCommonPlayersPatternLimitIsWarnedOf) {
  // At 96 ticks to a quarter note, 384 ticks are one bar of 4/4. The note is held for 244 bars and
  // its end falls at the start of the next, which gives 245 patterns, five over the limit.
  SmfTrack held{{0, {0xC0, 0}}, {0, {0x90, 60, 90}}, {244 * 384, {0x80, 60, 0}},
                {0, smf::endOfTrack()}};
  SmfBuilder().track(held).write(dir.file("LONG.MID"));
  // The bars in the middle of a held note are alike and would be stored once, so sharing has to be
  // off for the module to pass the limit.
  ProcessOutcome o = run({"--no-shared-patterns", "LONG.MID"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(contains(o.out, "patterns 245,")) << o.out;
  EXPECT_TRUE(contains(o.out, "  Warning        245 patterns: Schism Tracker and libmodplug play "
                              "only the first 240; -q 32 would fit\n"))
      << o.out;
  Json report = reportObject(run({"--no-shared-patterns", "--report", "json", "LONG.MID"}).out);
  EXPECT_EQ(report["warning"], "245 patterns: Schism Tracker and libmodplug play only the first "
                               "240; -q 32 would fit");
  // Holds the warning to the last place in the object, so a key added after it fails here.
  EXPECT_EQ(std::prev(report.end()).key(), "warning");
  // Either remedy alone removes the warning: the coarser -q 32 with sharing still off, or the
  // default sharing.
  EXPECT_FALSE(contains(run({"--no-shared-patterns", "-q", "32", "LONG.MID"}).out, "Warning"));
  EXPECT_FALSE(contains(run({"LONG.MID"}).out, "Warning")) << "three patterns, stored once";
}
}  // namespace
