// The main dialog's patch controls: a failed patch-file save.
#include <gtest/gtest.h>


#include <memory>
#include <string>
#include <vector>

#include "gui/common_dialogs.h"
#include "gui/widgets.h"
#include "scratch.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"

using namespace ui;
using gui::Notify;

namespace {

// Answers message boxes and file dialogs as the test says.
class Answers : public gui::Responder {
public:
  // What one message box was asked to show, with its owner, so that a test can also check which
  // dialog raised it.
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
    // An empty name counts as a cancelled dialog, so a test that expects a save sets the file
    // first.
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
    // After this the list holds just the boxes the test itself causes, which is why the test can
    // expect exactly one.
    answers.boxes.clear();  // the start-up box about the missing gm.mxp
  }
  void TearDown() override {
    // The dialog goes first, while the responder is still installed; the pointer is withdrawn
    // before the fixture's own member is destroyed.
    d.reset();
    gui::setResponder(nullptr);
  }
};

TEST_F(PatchControls, ASaveThatCannotBeWrittenSaysSo) {
  setField(d->settings.name[3], "Honky-tonk");
  // The folder in this path is not created, so opening the file for writing fails.
  answers.file = dir.file("no such folder/set.mxp");
  d->notify(Notify::Clicked, kIdSavePatches);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].owner, d.get());
  EXPECT_EQ(answers.boxes[0].text, "Patch file - " + answers.file + " can't be written");
  EXPECT_EQ(answers.boxes[0].caption, "Patch File Save Error");
  EXPECT_EQ(fieldText(d->settings.name[3]), "Honky-tonk");  // the table stays in memory

  answers.boxes.clear();
  answers.file = dir.file("set.mxp");
  d->notify(Notify::Clicked, kIdSavePatches);
  // No box and the new path in the group's caption together show that the second save succeeded
  // after the failed one.
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - " + answers.file);
}

}  // namespace
