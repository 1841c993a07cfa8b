// The file dialogs with a person's keys: a path with "/" typed into the name field of the open
// and the save dialog comes back whole, and the preset folder, name, filter and title hold.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/common_dialogs.h"
#include "gui/widgets.h"

using namespace gui;

namespace {

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class W>
W* findIn(Fl_Group* group) {
  for (int i = 0; i < group->children(); ++i) {
    if (auto* w = dynamic_cast<W*>(group->child(i))) return w;
    if (Fl_Group* sub = group->child(i)->as_group())
      if (W* w = findIn<W>(sub)) return w;
  }
  return nullptr;
}

// What the test saw of the chooser before it pressed Enter.
struct Seen {
  std::string title, preset, filter, typed;
  std::string text;  // to type
  bool okActive = false;
  int step = 0;
};

Fl_Window* chooser() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (findIn<Fl_File_Input>(w)) return w;
  return nullptr;
}

// Types the text into the chooser once it shows, then reads the field back and presses Enter.
void drive(void* data) {
  auto* seen = static_cast<Seen*>(data);
  Fl_Window* w = chooser();
  if (!w || !w->shown()) {
    Fl::repeat_timeout(0.1, drive, data);
    return;
  }
  auto* field = findIn<Fl_File_Input>(w);
  std::string xdo = std::string(XDOTOOL) + " windowfocus --sync " + std::to_string(fl_xid(w));
  if (seen->step++ == 0) {
    seen->title = w->label() ? w->label() : "";
    seen->preset = field->value();
    if (auto* filter = findIn<Fl_Choice>(w)) seen->filter = filter->text() ? filter->text() : "";
    field->take_focus();
    // The preset path is selected: the typed path replaces it, one real key at a time.
    run(xdo + " type --delay 10 '" + seen->text + "'");
    Fl::repeat_timeout(0.3, drive, data);
    return;
  }
  seen->typed = field->value();
  if (auto* ok = findIn<Fl_Return_Button>(w)) seen->okActive = ok->active();
  run(xdo + " key Return");
}

class FileDialogTyping : public ::testing::Test {
protected:
  std::filesystem::path dir;
  void SetUp() override {
    applyLook();
    char pattern[] = "/tmp/tolvan-chooser-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir / "songs" / "old");
    std::ofstream(dir / "songs" / "old" / "tune.mid") << "MThd";
    std::ofstream(dir / "first.mid") << "MThd";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  bool typeInto(FileDialogRequest& req, Seen& seen) {
    Fl::add_timeout(0.2, drive, &seen);
    bool ok = runFileDialog(nullptr, req);
    Fl::remove_timeout(drive, &seen);
    return ok;
  }
};

TEST_F(FileDialogTyping, OpenTakesATypedPathWhole) {
  FileDialogRequest req;
  req.kind = FileDialogKind::Open;
  req.title = "Select a file to convert";
  req.filter = "MIDI files (*.mid)|*.mid|";
  req.dir = dir.string() + "/";
  req.file = "first.mid";
  req.mustExist = true;
  Seen seen;
  seen.text = (dir / "songs" / "old" / "tune.mid").string();
  ASSERT_TRUE(typeInto(req, seen));
  EXPECT_EQ(seen.title, "Select a file to convert");
  EXPECT_EQ(seen.preset, (dir / "first.mid").string());
  EXPECT_EQ(seen.filter, "MIDI files (*.mid)");
  EXPECT_EQ(seen.typed, seen.text);
  EXPECT_TRUE(seen.okActive);
  EXPECT_EQ(req.chosen, seen.text);
}

TEST_F(FileDialogTyping, SaveTakesATypedRelativePathAgainstTheShownFolder) {
  FileDialogRequest req;
  req.kind = FileDialogKind::Save;
  req.title = "Save the patch file";
  req.filter = "Patch files (*.mxp)|*.mxp|";
  req.dir = dir.string() + "/";
  req.file = "gm.mxp";
  Seen seen;
  seen.text = "songs/old/new set.mxp";
  ASSERT_TRUE(typeInto(req, seen));
  EXPECT_EQ(seen.title, "Save the patch file");
  EXPECT_EQ(seen.preset, (dir / "gm.mxp").string());
  EXPECT_EQ(seen.typed, seen.text);
  EXPECT_TRUE(seen.okActive);
  EXPECT_EQ(req.chosen, (dir / "songs" / "old" / "new set.mxp").string());
}

}  // namespace
