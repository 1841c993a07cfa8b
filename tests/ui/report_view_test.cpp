// What the report shows on the screen: the lines its value texts draw, at 96 and at 192 dpi, with
// counters of seven and ten digits, and how many lines of the undefined patches the list shows.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <memory>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "gui/common_dialogs.h"
#include "gui/desktop.h"
#include "gui/widgets.h"
#include "scratch.h"
#include "screenshot.h"
#include "ui/info_dialog.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"

using namespace ui;

namespace {

// Stands in for the user. Execute() ends up in execute() here, which runs the test's callback on
// the built dialog in place of a modal loop and then closes with a fixed 2. Message boxes are
// answered with 1 and file dialogs count as cancelled.
class Answers : public gui::Responder {
public:
  // Must be set before a dialog is executed: calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(gui::Dialog&)> onExecute;
  int messageBox(gui::Dialog*, const std::string&, const std::string&) override { return 1; }
  bool fileDialog(gui::Dialog*, gui::FileDialogRequest&) override { return false; }
  int execute(gui::Dialog& d) override {
    onExecute(d);
    return 2;
  }
  void help(gui::Dialog*, const gui::HelpBook&, int) override {}
};

// Runs at each scale; the scale goes back to the desktop's afterwards.
class ReportView : public ::testing::TestWithParam<double> {
protected:
  // Declared before inDir, which takes its path: members are built in this order and destroyed in
  // reverse, so the working directory is left before the folder object goes.
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Answers answers;
  std::unique_ptr<ConvSettings> settings = std::make_unique<ConvSettings>();
  MidiStats midi{};
  ConvStats conv{};
  void SetUp() override {
    // The scale is in place before the test body builds its dialog.
    gui::setDisplayScale(GetParam());
    gui::applyLook();
    gui::setResponder(&answers);
  }
  void TearDown() override {
    // The responder is a plain pointer to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    gui::setResponder(nullptr);
    gui::setDisplayScale(1.0);
  }
};

// The lines the static draws whole, as the screen shows them.
std::vector<std::string> shown(gui::Dialog& d, int id) {
  // The cast gives null for a missing widget or one of another type. The marker text then fails
  // the comparison readably instead of crashing the test.
  auto* s = dynamic_cast<gui::StaticText*>(d.widgetOf(id));
  return s ? s->shownLines() : std::vector<std::string>{"(no static)"};
}

TEST_P(ReportView, SevenAndTenDigitCountersShowInFull) {
  // The values are positional and must follow the field order of MidiStats. 4294967295 is the
  // largest 32-bit value, ten digits wide; 2253750 and 1234567 are the seven-digit ones.
  midi = {1, 65535, 16, 4294967295u, 4294967295u, 16000, 2253750, 4294967295u, 1234567,
          4294967295u, 4294967295u};
  conv.notes = 4294967295u;
  // The total has to be added in more than 32 bits: 5 x 4294967295 = 21474836475, where a 32-bit
  // sum would wrap to 4294967291.
  conv.lostChannels = conv.lostNoInstrument = conv.lostDrums = conv.lostZeroVolume =
      conv.lostRange = 4294967295u;
  const std::vector<std::pair<int, std::string>> expected = {
      {kIdMidiTracks, "Tracks\t: 65535"},         {kIdMidiBars, "Bars\t: 4294967295"},
      {kIdMidiNotes, "Notes\t: 4294967295"},      {kIdMidiPan, "Pan\t: 16000"},
      {kIdMidiVolume, "Volume\t: 2253750"},       {kIdMidiExpression, "Expres.\t: 4294967295"},
      {kIdMidiPitch, "Pitch\t: 1234567"},         {kIdMidiTempo, "Tempo\t: 4294967295"},
      {kIdMidiModulation, "Modul.\t: 4294967295"}, {kIdXmNotes, "Notes\t: 4294967295"},
      {kIdLostChannels, "Chans\t: 4294967295"},   {kIdLostRange, "Range\t: 4294967295"},
      {kIdLostTotal, "Total\t: 21474836475"},
  };
  InfoDialog report(nullptr, *settings, midi, conv);
  answers.onExecute = [&](gui::Dialog& d) {
    d.ownWindow()->show();
    // Lets FLTK handle its pending events, so that the window is up before its lines and pixels
    // are read.
    for (int i = 0; i < 10; ++i) Fl::wait(0.02);
    // Each value must come back as exactly one line; a text that wraps or is cut off does not
    // match.
    for (const auto& [id, text] : expected)
      EXPECT_EQ(shown(d, id), std::vector<std::string>{text}) << "control " << id;
    if (GetParam() == 2.0)
      screenshot(fl_xid(d.ownWindow()), "report_counters_192dpi");
    else
      screenshot(fl_xid(d.ownWindow()), "report_counters_96dpi");
  };
  report.Execute();
}

TEST_P(ReportView, TheUndefinedPatchesListShowsFiveLinesAndTheDrumsLineStays) {
  // Eight undefined programs, 1 to 8, give more lines than the list can show at once.
  for (int i = 0; i < 8; ++i) conv.undefinedPrograms[i] = static_cast<uint8_t>(i + 1);
  conv.instrumentTable[1] = kDrumInstrument;
  InfoDialog report(nullptr, *settings, midi, conv);
  answers.onExecute = [&](gui::Dialog& d) {
    auto* list = dynamic_cast<Fl_Browser*>(d.widgetOf(kIdUndefinedList));
    ASSERT_NE(list, nullptr);
    d.ownWindow()->show();
    for (int i = 0; i < 10; ++i) Fl::wait(0.02);
    // One heading and eight programs.
    ASSERT_EQ(list->size(), 9);
    // Fl_Browser counts its lines from 1.
    for (int line = 1; line <= 5; ++line) EXPECT_TRUE(list->displayed(line)) << line;
    // The unused drums text lies below the list, all of its two lines.
    Fl_Widget* drums = d.widgetOf(kIdUnusedDrums);
    EXPECT_GE(drums->y(), list->y() + list->h());
    std::vector<std::string> lines = shown(d, kIdUnusedDrums);
    ASSERT_EQ(lines.size(), 2u);  // broken at a blank
    // The break replaces one blank, so joining with a blank restores the text, including the blank
    // at its end.
    EXPECT_EQ(lines[0] + " " + lines[1], "Unused Drums\t: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ");
  };
  report.Execute();
}

// The suffix names the scale in the test's name: 1.0 gives At96 and 2.0 gives At192.
INSTANTIATE_TEST_SUITE_P(Dpi, ReportView, ::testing::Values(1.0, 2.0),
                         [](const auto& p) { return p.param == 1.0 ? "At96" : "At192"; });

TEST(PathEdits, ShowTheEndOfALongPathAwayFromTheFocusAndTheWholePathAsTooltip) {
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Answers answers;
  gui::setResponder(&answers);
  gui::applyLook();
  tolvanDialog d;
  d.Create(nullptr, 0, 0);
  d.ownWindow()->show();
  const std::string path = "/a/rather/long/folder/of/songs/that/goes/on/and/on/SONG.MID";
  d.SetText(kIdMidiFile, path);
  // The focus goes elsewhere, since the end of the path is shown only while the edit is not being
  // used.
  d.SetFocus(kIdName);
  for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  auto* edit = static_cast<Fl_Input*>(d.widgetOf(kIdMidiFile));
  EXPECT_EQ(edit->position(), static_cast<int>(path.size()));  // the view follows the cursor
  ASSERT_NE(edit->tooltip(), nullptr);
  EXPECT_EQ(std::string(edit->tooltip()), path);
  d.SetFocus(kIdMidiFile);
  edit->position(0);  // the user moves to the start while editing
  // Leaving the edit must move the cursor from 0 back to the end of the path.
  d.SetFocus(kIdName);
  EXPECT_EQ(edit->position(), static_cast<int>(path.size()));
  screenshot(fl_xid(d.ownWindow()), "main_dialog_long_path");
  gui::setResponder(nullptr);
}

}  // namespace
