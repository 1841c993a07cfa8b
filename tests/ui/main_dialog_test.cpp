// The main dialog's keyboard groups, its patch controls (a failed patch-file save, the
// program-name edit that does not scroll) and the wait cursor across the report.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "gui/common_dialogs.h"
#include "gui/frame.h"
#include "gui/widgets.h"
#include "scratch.h"
#include "ui/blank_dialog.h"
#include "ui/info_dialog.h"
#include "ui/resources.h"
#include "ui/tolvan_app.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"

using namespace ui;
using gui::Notify;

namespace {

// The main dialog's keyboard groups and tab stops, as the dialog resource gives them.
TEST(MainDialogResource, GroupsAndTabStops) {
  std::vector<int> groups, tabStops;
  for (std::size_t i = 0; i < kMainDialog.count; ++i) {
    const gui::ControlRes& c = kMainDialog.controls[i];
    if (c.style & gui::kGroup) groups.push_back(c.id);
    if (c.style & gui::kTabStop) tabStops.push_back(c.id);
  }
  EXPECT_EQ(groups, (std::vector<int>{40, 27, 102, 30, 13, 28, 15, 50}));
  // The channel boxes are one tab stop, after "Channel no.".
  EXPECT_EQ(tabStops, (std::vector<int>{10, 11, 12, 1, 2, 998, 40, 42, 41, 43, 22, 26, 27, 102, 30,
                                        13, 28, 29, 15, 17, 18, 19, 23, 24, 25, 20, 21, 50, 51}));
}

// Answers message boxes and file dialogs as the test says.
class Answers : public gui::Responder {
public:
  struct Box {
    gui::Dialog* owner;
    std::string text, caption;
  };
  std::vector<Box> boxes;
  std::string file;  // the file every file dialog chooses

  int messageBox(gui::Dialog* owner, const std::string& text, const std::string& caption) override {
    boxes.push_back({owner, text, caption});
    return 1;
  }
  bool fileDialog(gui::Dialog*, gui::FileDialogRequest& req) override {
    req.chosen = file;
    return !file.empty();
  }
  int execute(gui::Dialog&) override { return 2; }
  void help(gui::Dialog*, const gui::HelpBook&, int) override {}
};

class PatchControls : public ::testing::Test {
protected:
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Answers answers;
  std::unique_ptr<tolvanDialog> d;
  void SetUp() override {
    gui::applyLook();
    gui::setResponder(&answers);
    d = std::make_unique<tolvanDialog>();
    d->Create(nullptr, 0, 0);
    answers.boxes.clear();  // the start-up box about the missing gm.mxp
  }
  void TearDown() override {
    d.reset();
    gui::setResponder(nullptr);
  }
};

// The message names the reason.
TEST_F(PatchControls, ASaveThatCannotBeWrittenSaysSo) {
  setField(d->settings.name[3], "Honky-tonk");
  answers.file = dir.file("no such folder/set.mxp");
  d->notify(Notify::Clicked, kIdSavePatches);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].owner, d.get());
  EXPECT_EQ(answers.boxes[0].text, "Patch file - " + answers.file + " can't be written\n" +
                                       answers.file + ": No such file or directory");
  EXPECT_EQ(answers.boxes[0].caption, "Patch File Save Error");
  EXPECT_EQ(fieldText(d->settings.name[3]), "Honky-tonk");  // the table stays in memory

  answers.boxes.clear();
  answers.file = dir.file("set.mxp");
  d->notify(Notify::Clicked, kIdSavePatches);
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - " + answers.file);
}

// Types the text into the focused control, one key at a time.
void type(Fl_Window* window, const std::string& text) {
  static char key[2] = {0, 0};
  for (char c : text) {
    key[0] = c;
    Fl::e_keysym = static_cast<unsigned char>(c);
    Fl::e_state = 0;
    Fl::e_text = key;
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, window);
  }
}

// The name scrolls up to the 29 characters the patch table keeps; a path edit takes any length.
TEST_F(PatchControls, TypingANameScrollsToWhatTheTableKeepsWhilePathEditsTakeAll) {
  Fl_Window* window = d->ownWindow();
  window->show();
  for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  const std::string many(60, 'W');

  d->SetFocus(kIdName);
  type(window, many);
  EXPECT_EQ(d->GetText(kIdName), std::string(29, 'W'));
  EXPECT_EQ(fieldText(d->settings.name[0]), std::string(29, 'W'));

  d->SetFocus(kIdInst);
  type(window, many);
  EXPECT_EQ(d->GetText(kIdInst), many);
  EXPECT_EQ(fieldText(d->settings.inst[0]), many);
}

// A long patch path in the caption loses its middle and keeps its file name.
TEST_F(PatchControls, TheCaptionShortensALongPathInTheMiddle) {
  const std::string folder = dir.file(std::string(40, 'd') + "/" + std::string(30, 'e'));
  std::filesystem::create_directories(folder);
  answers.file = folder + "/my set.mxp";
  d->notify(Notify::Clicked, kIdSavePatches);
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - " + answers.file);
  auto* box = dynamic_cast<gui::StaticText*>(d->widgetOf(kIdPatchGroup));
  ASSERT_NE(box, nullptr);
  std::string caption = box->shownLines().at(0);
  EXPECT_TRUE(caption.starts_with("MIDI to XM Patches - /")) << caption;
  EXPECT_TRUE(caption.ends_with("/my set.mxp")) << caption;
  EXPECT_NE(caption.find("..."), std::string::npos) << caption;
}

// After the report the run goes on writing under the wait picture: the wait cursor is back.
TEST(WaitCursor, ComesBackWhenTheReportCloses) {
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Answers answers;
  gui::setResponder(&answers);  // the start-up box about the missing gm.mxp
  tolvanApp app;
  app.InitMainWindow();
  gui::setResponder(nullptr);  // the report runs as it does for a user
  Fl_Window* window = app.mainWindow()->window();
  BlankDialog wait(app.mainDialog());
  app.mainWindow()->SetClientWindow(&wait);
  EXPECT_TRUE(gui::showsWaitCursor(window));

  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  MidiStats midi{};
  ConvStats conv{};
  InfoDialog report(app.mainDialog(), *settings, midi, conv);
  struct Seen {
    InfoDialog* report;
    Fl_Window* window;
    bool waitOverReport = true;
    bool pressed = false;
    // Presses SAVE once, as soon as the report is up.
    static void pressSave(void* data) {
      auto* s = static_cast<Seen*>(data);
      if (s->pressed || !s->report->hasWindow()) return;
      s->pressed = true;
      s->waitOverReport = gui::showsWaitCursor(s->window);
      s->report->notify(Notify::Clicked, kIdSave);
    }
  } seen{&report, window};
  // An idle callback, not a timer: while one is installed the dialog's loop never sleeps, so it
  // sees the report close however late the press comes on a loaded machine. (A wake-up timer
  // added by a late timer callback is due at once and spent in the same pass, and the loop then
  // slept with nothing left to wake it.)
  Fl::add_idle(Seen::pressSave, &seen);
  EXPECT_EQ(report.Execute(), kIdSave);
  Fl::remove_idle(Seen::pressSave, &seen);
  EXPECT_FALSE(seen.waitOverReport);
  EXPECT_TRUE(gui::showsWaitCursor(window));

  app.mainWindow()->SetClientWindow(app.mainDialog());
  wait.Destroy(2);
  EXPECT_FALSE(gui::showsWaitCursor(window));
}

}  // namespace
