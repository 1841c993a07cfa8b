// The file chooser at 192 dpi: its preview text and its New-folder picture grow with the rest of
// the window. A timer looks at the chooser while it runs, screenshots it and closes it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <functional>
#include <string>
#include <FL/Fl_Box.H>

#include "gui/common_dialogs.h"
#include "gui/desktop.h"
#include "gui/widgets.h"
#include "scratch.h"
#include "screenshot.h"

namespace {

struct Seen {
  std::string title;
  int scale = 1;
  bool found = false, shot = false;
  int newPicture = 0, previewText = 0;
};

Fl_Window* windowTitled(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && title == w->label()) return w;
  return nullptr;
}

template <class W>
W* findChild(Fl_Group* group, const std::function<bool(W*)>& fits) {
  for (int i = 0; i < group->children(); ++i) {
    if (auto* w = dynamic_cast<W*>(group->child(i)); w && fits(w)) return w;
    if (Fl_Group* sub = group->child(i)->as_group())
      if (W* w = findChild<W>(sub, fits)) return w;
  }
  return nullptr;
}

void lookAtChooser(void* data) {
  auto& s = *static_cast<Seen*>(data);
  Fl_Window* win = windowTitled(s.title);
  if (!win) return;
  s.found = true;
  auto* preview = findChild<Fl_Box>(win, [](Fl_Box* b) { return b->label() && std::string(b->label()).find("preview line") != std::string::npos; });
  if (preview) s.previewText = preview->labelsize();
  auto* newFolder = findChild<Fl_Button>(win, [](Fl_Button* b) { return b->image() && !b->label(); });
  if (newFolder) s.newPicture = newFolder->image()->h();
  s.shot = screenshot(fl_xid(win), "chooser_preview_" + std::to_string(96 * s.scale) + "dpi");
  win->hide();
}

// The chooser on a text file at a scale: what the timer saw.
Seen openAt(int scale) {
  ScratchDir dir;
  writeFileText(dir.file("notes.txt"), "first preview line\nsecond preview line\n");
  gui::setDisplayScale(scale);
  gui::applyLook();
  gui::FileDialogRequest req;
  req.kind = gui::FileDialogKind::Save;  // the New-folder button is there to use
  req.title = "Select a file";
  req.filter = "Text files (*.txt)|*.txt";
  req.dir = dir.path() + "/";
  req.file = "notes.txt";
  Seen seen;
  seen.title = req.title;
  seen.scale = scale;
  Fl::add_timeout(0.5, lookAtChooser, &seen);
  gui::fileChooserWindow(nullptr, req);
  gui::setDisplayScale(1.0);
  gui::applyLook();
  return seen;
}

TEST(ChooserScale, PreviewTextAndNewFolderPictureGrowWithTheWindow) {
  Seen at96 = openAt(1), at192 = openAt(2);
  ASSERT_TRUE(at96.found && at192.found);
  EXPECT_TRUE(at96.shot && at192.shot);
  ASSERT_GT(at96.previewText, 0);
  EXPECT_GE(at192.previewText, 2 * at96.previewText - 1);
  ASSERT_GT(at96.newPicture, 0);
  EXPECT_EQ(at192.newPicture, 2 * at96.newPicture);
}

}  // namespace
