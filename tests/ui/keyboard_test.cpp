// The dialog keyboard of the main dialog and the report, with real key presses: xdotool sends X
// key events to the dialog's window, and the test reads where the focus went and what changed.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "gui/common_dialogs.h"
#include "gui/list_popup.h"
#include "gui/widgets.h"
#include "scratch.h"
#include "screenshot.h"
#include "ui/info_dialog.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"

using namespace ui;

namespace {

class Answers : public gui::Responder {
public:
  std::vector<std::string> boxes;
  std::vector<int> helps;
  std::function<int(gui::Dialog&)> onExecute = [](gui::Dialog&) { return 2; };
  int messageBox(gui::Dialog*, const std::string& text, const std::string&) override {
    boxes.push_back(text);
    return 1;
  }
  bool fileDialog(gui::Dialog*, gui::FileDialogRequest&) override { return false; }
  int execute(gui::Dialog& d) override { return onExecute(d); }
  void help(gui::Dialog*, const gui::HelpBook&, int context) override { helps.push_back(context); }
};

void settle() {
  XSync(fl_display, False);
  for (int i = 0; i < 8; ++i) Fl::wait(0.01);
}

// Real key presses (through the XTEST extension, as a keyboard makes them) into the window that
// has the X input focus, then the program handles them.
void keys(Fl_Window* window, const std::string& names) {
  runCommand(std::string(XDOTOOL) + " windowfocus --sync " + std::to_string(fl_xid(window)) +
             " key --clearmodifiers --delay 15 " + names);
  settle();
}

void showAndFocus(Fl_Window* window) {
  window->show();
  for (int i = 0; i < 20 && !window->shown(); ++i) Fl::wait(0.02);
  settle();
  runCommand(std::string(XDOTOOL) + " windowfocus --sync " + std::to_string(fl_xid(window)));
  settle();
}

class Keyboard : public ::testing::Test {
protected:
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Answers answers;
  std::unique_ptr<tolvanDialog> d;
  Fl_Window* window = nullptr;
  void SetUp() override {
    gui::applyLook();
    gui::setResponder(&answers);
    d = std::make_unique<tolvanDialog>();
    d->Create(nullptr, 0, 0);
    answers.boxes.clear();  // the start-up box about the missing gm.mxp
    window = d->ownWindow();
    showAndFocus(window);
  }
  void TearDown() override {
    d.reset();
    gui::setResponder(nullptr);
  }
  bool focused(int id) { return Fl::focus() && Fl::focus() == d->widgetOf(id); }
};

TEST_F(Keyboard, TabAndShiftTabWrapAroundTheTabStops) {
  d->SetFocus(kIdLoadPatches);
  keys(window, "Tab Tab");  // Musical, Options...
  EXPECT_TRUE(focused(kIdOptions));
  keys(window, "Tab");
  EXPECT_TRUE(focused(kIdMidiFile));
  keys(window, "shift+Tab");
  EXPECT_TRUE(focused(kIdOptions));
  keys(window, "Tab Tab Tab Tab");  // the MIDI edit, browse, the channel count, CONVERT
  EXPECT_TRUE(focused(kIdConvert));
}

TEST_F(Keyboard, EnterPressesTheFocusedPushButtonElseTheDefault) {
  d->SetFocus(kIdPan);
  EXPECT_EQ(d->enterButton(), d->widgetOf(kIdConvert));
  d->SetFocus(kIdHelp);
  EXPECT_EQ(d->enterButton(), d->widgetOf(kIdHelp));  // it wears the outline meanwhile
  keys(window, "Return");
  EXPECT_EQ(answers.helps, std::vector<int>{10000});
  EXPECT_TRUE(answers.boxes.empty());  // no conversion ran

  keys(window, "shift+Tab");  // EXIT: the program ends without converting
  ASSERT_TRUE(focused(kIdExit));
  keys(window, "Return");
  EXPECT_FALSE(d->hasWindow());
  EXPECT_EQ(d->result(), 2);
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_NE(readFileText(dir.file("TOLVAN.INI")), "");
}

TEST_F(Keyboard, EnterAwayFromPushButtonsPressesConvert) {
  d->SetFocus(kIdMidiFile);
  keys(window, "Return");
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0], "Can't open the file\nno file is named");
}

TEST_F(Keyboard, RadioGroupsAreEnteredAtTheCheckedButtonAndArrowsCheckInsideThem) {
  d->Check(kIdQuant64, false);
  d->Check(kIdQuant32, true);
  d->SetFocus(kIdChannelNo);
  keys(window, "Tab Tab");  // past the channel boxes
  EXPECT_TRUE(focused(kIdQuant32));
  keys(window, "Down");
  EXPECT_TRUE(focused(kIdQuant64));
  EXPECT_EQ(d->IsChecked(kIdQuant64), 1);
  EXPECT_EQ(d->IsChecked(kIdQuant32), 0);
  keys(window, "Right");  // wraps to the group's first button
  EXPECT_TRUE(focused(kIdQuant8));
  EXPECT_EQ(d->IsChecked(kIdQuant8), 1);
  keys(window, "Up Left");
  EXPECT_TRUE(focused(kIdQuant32));
  d->GetSettings();
  EXPECT_EQ(d->settings.quantize, 1);
  EXPECT_EQ(d->IsChecked(kIdRoundNearest), 1);  // the other group is untouched

  keys(window, "Tab");  // into the rounding group at its checked button
  EXPECT_TRUE(focused(kIdRoundNearest));
  keys(window, "Down");
  EXPECT_TRUE(focused(kIdRoundDown));
  EXPECT_EQ(d->IsChecked(kIdRoundDown), 1);
  keys(window, "shift+Tab");  // leaves the group, back to the quantisation's checked button
  EXPECT_TRUE(focused(kIdQuant32));
  keys(window, "shift+Tab shift+Tab");
  EXPECT_TRUE(focused(kIdChannelNo));
}

TEST_F(Keyboard, ArrowsStepAClosedDropDownAndRaiseItsChange) {
  d->Check(kIdFirstChannelBox + 3, false);  // MIDI channel 1 without bit 3
  d->SetFocus(kIdChannelNo);
  keys(window, "Down");
  EXPECT_EQ(d->GetSelIndex(kIdChannelNo), 1);
  EXPECT_EQ(d->maskChannel, 1);  // the change reached the dialog: channel 2's mask is shown
  EXPECT_EQ(d->settings.cflags[0] & 8u, 0u);
  EXPECT_EQ(d->IsChecked(kIdFirstChannelBox + 3), 1);
  keys(window, "Up Up");  // stops at the first entry
  EXPECT_EQ(d->GetSelIndex(kIdChannelNo), 0);
  EXPECT_EQ(d->IsChecked(kIdFirstChannelBox + 3), 0);

  setField(d->settings.name[1], "Bright Piano");
  d->SetFocus(kIdProgram);
  keys(window, "Down");
  EXPECT_EQ(d->GetText(kIdName), "Bright Piano");
}

// The open Program list: General MIDI names beside the numbers, at most a screenful of rows,
// inside the screen; the keys it gets while open (sent from a timer, as the list waits for them)
// pick an entry or close it unchanged.
struct OpenList {
  std::string keys;
  bool seen = false, inside = false;
  int rows = 0, entries = 0;
  std::string fifth;
  bool shot = false;
};

void inspectOpenList(void* data) {
  auto& o = *static_cast<OpenList*>(data);
  auto* list = dynamic_cast<Fl_Browser*>(gui::openPopupList());
  if (!list) return;
  o.seen = true;
  Fl_Window* popup = list->window();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, popup->x(), popup->y());
  o.inside = popup->x() >= sx && popup->y() >= sy && popup->x() + popup->w() <= sx + sw &&
             popup->y() + popup->h() <= sy + sh;
  o.entries = list->size();
  o.fifth = list->text(6);
  for (int line = 1; line <= list->size(); ++line) o.rows += list->displayed(line) ? 1 : 0;
  if (!o.shot) o.shot = screenshot(RootWindow(fl_display, fl_screen), "program_list_open_96dpi");
  runCommand(std::string(XDOTOOL) + " key --delay 15 " + o.keys);
}

TEST_F(Keyboard, TheProgramListShowsNamesAndFitsTheScreen) {
  d->SetFocus(kIdProgram);
  OpenList open;
  open.keys = "Down Down Return";
  Fl::add_timeout(0.2, inspectOpenList, &open);
  keys(window, "alt+Down");  // the list opens on the current entry, 0
  ASSERT_TRUE(open.seen);
  EXPECT_TRUE(open.shot);
  EXPECT_TRUE(open.inside);
  EXPECT_EQ(open.entries, 128);
  EXPECT_LE(open.rows, gui::kListPopupRows);
  EXPECT_GE(open.rows, 8);
  EXPECT_EQ(open.fifth, "5\tElectric Piano 2");
  EXPECT_EQ(d->GetSelIndex(kIdProgram), 2);
  EXPECT_TRUE(focused(kIdProgram));

  OpenList closed;  // F4 opens it too; Escape leaves the entry as it was
  closed.keys = "End Escape";
  Fl::add_timeout(0.2, inspectOpenList, &closed);
  keys(window, "F4");
  EXPECT_TRUE(closed.seen);
  EXPECT_EQ(d->GetSelIndex(kIdProgram), 2);
  keys(window, "Down");  // closed again, the arrows step it
  EXPECT_EQ(d->GetSelIndex(kIdProgram), 3);
}

// Whether the top left and bottom right corner pixels of a widget show the window's background
// (the button box's rounded corners), read back from the window as shown.
bool cornersShowBackground(Fl_Widget* w) {
  uchar r, g, b;
  Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
  w->window()->make_current();
  bool clear = true;
  for (auto [x, y] : {std::pair{w->x(), w->y()}, std::pair{w->x() + w->w() - 1, w->y() + w->h() - 1}}) {
    uchar* p = fl_read_image(nullptr, x, y, 1, 1);
    clear = clear && p && p[0] == r && p[1] == g && p[2] == b;
    delete[] p;
  }
  return clear;
}

TEST_F(Keyboard, PushButtonsKeepTheirShapeWhateverTheFocus) {
  Fl_Widget* save = d->widgetOf(kIdSavePatches);
  EXPECT_TRUE(cornersShowBackground(save));
  d->SetFocus(kIdBrowseDrumInst);
  keys(window, "Tab");  // Save, marked as the button Enter presses
  ASSERT_TRUE(focused(kIdSavePatches));
  EXPECT_TRUE(cornersShowBackground(save));
  keys(window, "Tab");  // Load: Save loses its mark
  ASSERT_TRUE(focused(kIdLoadPatches));
  EXPECT_TRUE(cornersShowBackground(save));
  EXPECT_TRUE(cornersShowBackground(d->widgetOf(kIdConvert)));  // the default button
  EXPECT_TRUE(screenshot(fl_xid(window), "push_buttons_after_focus_96dpi"));
}

TEST_F(Keyboard, ArrowsMoveInsideTheCheckBoxGroupAndSpaceToggles) {
  d->SetFocus(kIdModulation);
  keys(window, "Down");  // the event boxes are one group: from the last to the first
  EXPECT_TRUE(focused(kIdPan));
  EXPECT_EQ(d->IsChecked(kIdPan), 1);  // moving checks nothing
  keys(window, "space");
  EXPECT_EQ(d->IsChecked(kIdPan), 0);
  keys(window, "Up space");
  EXPECT_TRUE(focused(kIdModulation));
  EXPECT_EQ(d->IsChecked(kIdModulation), 0);
  d->SetFocus(kIdHelp);
  keys(window, "space");
  EXPECT_EQ(answers.helps, std::vector<int>{10000});
}

// The report: its list and its push buttons are its tab stops.
class ReportKeyboard : public Keyboard {
protected:
  std::unique_ptr<ConvSettings> settings = std::make_unique<ConvSettings>();
  MidiStats midi{};
  ConvStats conv{};
  int runReport(const std::function<void(gui::Dialog&, Fl_Window*)>& script) {
    d.reset();
    InfoDialog report(nullptr, *settings, midi, conv);
    answers.onExecute = [&](gui::Dialog& r) {
      showAndFocus(r.ownWindow());
      script(r, r.ownWindow());
      return r.hasWindow() ? 0 : r.result();
    };
    return report.Execute();
  }
};

TEST_F(ReportKeyboard, TabWrapsAndEnterPressesTheFocusedButton) {
  int result = runReport([&](gui::Dialog& r, Fl_Window* w) {
    auto on = [&](int id) { return Fl::focus() == r.widgetOf(id); };
    r.SetFocus(kIdCancel);
    keys(w, "Tab");
    EXPECT_TRUE(on(kIdUndefinedList));
    keys(w, "Tab");
    EXPECT_TRUE(on(kIdSave));
    keys(w, "shift+Tab shift+Tab");
    EXPECT_TRUE(on(kIdCancel));
    keys(w, "Up");  // arrows move among the buttons of the last group
    EXPECT_TRUE(on(kIdReportHelp));
    keys(w, "space");
    EXPECT_EQ(answers.helps, std::vector<int>{10001});
    keys(w, "Down Return");  // Cancel, not SAVE
  });
  EXPECT_EQ(result, 2);
  result = runReport([&](gui::Dialog& r, Fl_Window* w) {
    r.SetFocus(kIdReportHelp);
    keys(w, "Right Right Return");  // past Cancel to SAVE
  });
  EXPECT_EQ(result, 1);
}

}  // namespace
