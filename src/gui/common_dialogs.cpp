#include "gui/common_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Help_Dialog.H>
#include <FL/fl_draw.H>

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "gui/dialog.h"
#include "gui/resource.h"
#include "gui/widgets.h"

namespace gui {

namespace {

Responder* installed = nullptr;

Fl_Window* ownerWindow(Dialog* owner) {
  if (owner && owner->widget()) return owner->widget()->window();
  return nullptr;
}

void centreOver(Fl_Window* win, Fl_Window* owner) {
  int x, y, w, h;
  if (owner && owner->shown()) {
    x = owner->x();
    y = owner->y();
    w = owner->w();
    h = owner->h();
  } else {
    Fl::screen_work_area(x, y, w, h);
  }
  win->position(x + (w - win->w()) / 2, y + (h - win->h()) / 2);
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void setResponder(Responder* responder) { installed = responder; }
Responder* responder() { return installed; }

int messageBox(Dialog* owner, const std::string& text, const std::string& caption) {
  if (installed) return installed->messageBox(owner, text, caption);
  fl_open_display();
  fl_font(FL_HELVETICA, kDialogFontSize);
  int tw = 0, th = 0;
  fl_measure(text.c_str(), tw, th, 0);
  if (tw > 420) {  // wrap long texts at a comfortable width
    tw = 420;
    th = 0;
    fl_measure(text.c_str(), tw, th, 1);
  }
  int w = std::max(tw + 48, 220), h = th + 76;
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(w, h, caption.c_str());
  auto* label = new Fl_Box(24, 18, w - 48, th + 4, text.c_str());
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
  label->labelsize(kDialogFontSize);
  auto* ok = new DefaultButton((w - 80) / 2, h - 40, 80, 26);
  ok->label("OK");
  ok->labelsize(kDialogFontSize);
  ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  win->end();
  win->set_modal();
  win->size_range(w, h, w, h);
  win->callback([](Fl_Widget* wnd, void*) { wnd->hide(); });
  centreOver(win.get(), ownerWindow(owner));
  win->show();
  ok->take_focus();
  while (win->shown()) Fl::wait();
  return 1;
}

std::string chooserFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string entry = parts[i];
    if (entry.find('(') == std::string::npos) entry += " (" + parts[i + 1] + ")";
    if (!out.empty()) out += '\t';
    out += entry;
  }
  return out;
}

bool runFileDialog(Dialog* owner, FileDialogRequest& req) {
  if (installed) return installed->fileDialog(owner, req);
  fl_open_display();
  std::string start = req.dir.empty() ? std::string(".") : req.dir;
  int type = req.kind == FileDialogKind::Save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE;
  Fl_File_Chooser chooser(start.c_str(), chooserFilter(req.filter).c_str(), type,
                          req.title.c_str());
  // A bare name would be taken against the current folder, not the preset one.
  if (!req.file.empty()) chooser.value((req.dir + req.file).c_str());
  for (;;) {
    chooser.show();
    while (chooser.shown()) Fl::wait();
    if (chooser.count() < 1 || !chooser.value()) return false;
    std::string chosen = chooser.value();
    if (req.mustExist && !isRegularFile(chosen)) {
      messageBox(owner, chosen + "\nFile not found.\nCheck the file name and try again.",
                 req.title);
      continue;
    }
    req.chosen = chosen;
    return true;
  }
}

void showHelp(Dialog* owner, const HelpBook& book, int context) {
  if (installed) {
    installed->help(owner, book, context);
    return;
  }
  static Fl_Help_Dialog* viewer = nullptr;
  static std::string loaded;
  if (!viewer) viewer = new Fl_Help_Dialog;
  if (loaded != book.html) {
    viewer->value(book.html.c_str());
    loaded = book.html;
  }
  viewer->textsize(12);
  viewer->show();
  auto it = book.anchors.find(context);
  if (it != book.anchors.end())
    viewer->topline(it->second.c_str());
  else
    viewer->topline(0);
}

}  // namespace gui
