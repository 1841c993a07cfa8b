#include "gui/common_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/resource.h"
#include "gui/widgets.h"
#include "platform/path.h"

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

// The help viewer: one window for the whole run, a tool window of the dialog that opened it.
class HelpWindow : public Fl_Double_Window {
public:
  static HelpWindow& get(const HelpBook& book) {
    static HelpWindow* window = nullptr;
    if (!window) window = new HelpWindow(book.title);
    if (window->loaded_ != book.html) {
      window->view_->value(book.html.c_str());
      window->loaded_ = book.html;
    }
    return *window;
  }
  void showContext(const HelpBook& book, int context) {
    auto it = book.anchors.find(context);
    if (it != book.anchors.end())
      view_->topline(it->second.c_str());
    else
      view_->topline(0);
  }

private:
  explicit HelpWindow(const std::string& title)
      : Fl_Double_Window(scaled(520), scaled(460)), title_(title) {
    label(title_.c_str());
    view_ = new Fl_Help_View(0, 0, w(), h());
    view_->textsize(static_cast<Fl_Fontsize>(scaled(12)));
    end();
    resizable(view_);
    set_non_modal();
  }
  std::string title_;
  std::string loaded_;
  Fl_Help_View* view_ = nullptr;
};

}  // namespace

void setResponder(Responder* responder) { installed = responder; }
Responder* responder() { return installed; }

int messageBox(Dialog* owner, const std::string& text, const std::string& caption) {
  if (installed) return installed->messageBox(owner, text, caption);
  fl_open_display();
  fl_font(FL_HELVETICA, dialogFontSize());
  int tw = 0, th = 0;
  fl_measure(text.c_str(), tw, th, 0);
  if (tw > scaled(420)) {  // wrap long texts at a comfortable width
    tw = scaled(420);
    th = 0;
    fl_measure(text.c_str(), tw, th, 1);
  }
  int w = std::max(tw + scaled(48), scaled(220)), h = th + scaled(76);
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(w, h, caption.c_str());
  auto* label = new Fl_Box(scaled(24), scaled(18), w - scaled(48), th + scaled(4), text.c_str());
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
  label->labelsize(dialogFontSize());
  auto* ok = new DefaultButton((w - scaled(80)) / 2, h - scaled(40), scaled(80), scaled(26));
  ok->label("OK");
  ok->labelsize(dialogFontSize());
  ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  win->end();
  win->set_modal();
  win->size_range(w, h, w, h);
  win->callback([](Fl_Widget* wnd, void*) { wnd->hide(); });
  Fl_Window* ownerWin = ownerWindow(owner);
  centreOver(win.get(), ownerWin);
  win->show();
  markAsDialog(win.get(), ownerWin);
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

namespace {

// A name typed into the chooser, taken against the folder it shows unless it is absolute.
std::string resolvedName(const char* typed, const char* folder) {
  std::string name = typed ? typed : "";
  if (name.empty() || name[0] == '/' || !folder || !*folder) return name;
  return joinPath(folder, name);
}

template <class W>
W* findChild(Fl_Group* group) {
  for (int i = 0; i < group->children(); ++i) {
    if (auto* w = dynamic_cast<W*>(group->child(i))) return w;
    if (Fl_Group* sub = group->child(i)->as_group())
      if (W* w = findChild<W>(sub)) return w;
  }
  return nullptr;
}

// The chooser and its OK button, for the name field's handler.
struct ChooserParts {
  Fl_File_Chooser* chooser;
  Fl_Widget* ok;
};

// FLTK's chooser completes the name field on every key and changes folder at every "/", which
// mangles a path that is typed or pasted. Its name field gets a plain handler instead: typing
// only edits the text (OK is there while the text names something other than a folder); Enter
// opens a folder that the text names, or takes the text as the answer.
void nameFieldChanged(Fl_Widget* w, void* data) {
  auto* parts = static_cast<ChooserParts*>(data);
  auto* field = static_cast<Fl_File_Input*>(w);
  std::string path = resolvedName(field->value(), parts->chooser->directory());
  bool enter = Fl::event() == FL_KEYBOARD &&
               (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
  if (!enter) {
    if (parts->ok && (path.empty() || isDirectory(path)))
      parts->ok->deactivate();
    else if (parts->ok)
      parts->ok->activate();
    return;
  }
  if (isDirectory(path))
    parts->chooser->directory(path.c_str());
  else if (!path.empty())
    parts->chooser->hide();
}

Fl_Window* chooserWindow(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && title == w->label() && findChild<Fl_File_Input>(w)) return w;
  return nullptr;
}

// Once shown: the chooser's window is a dialog of the owner, and its name field takes paths.
void mendChooser(ChooserParts& parts, const std::string& title, Fl_Window* owner) {
  Fl_Window* win = chooserWindow(title);
  if (!win) return;
  markAsDialog(win, owner);
  parts.ok = findChild<Fl_Return_Button>(win);
  if (Fl_File_Input* field = findChild<Fl_File_Input>(win)) {
    field->callback(nameFieldChanged, &parts);
    field->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS);
  }
}

}  // namespace

bool runFileDialog(Dialog* owner, FileDialogRequest& req) {
  if (installed) return installed->fileDialog(owner, req);
  fl_open_display();
  std::string start = req.dir.empty() ? std::string(".") : req.dir;
  int type = req.kind == FileDialogKind::Save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE;
  Fl_File_Chooser chooser(start.c_str(), chooserFilter(req.filter).c_str(), type,
                          req.title.c_str());
  chooser.textsize(static_cast<Fl_Fontsize>(dialogFontSize()));
  // A bare name would be taken against the current folder, not the preset one.
  if (!req.file.empty()) chooser.value((req.dir + req.file).c_str());
  ChooserParts parts{&chooser, nullptr};
  for (;;) {
    chooser.show();
    mendChooser(parts, req.title, ownerWindow(owner));
    while (chooser.shown()) Fl::wait();
    if (chooser.count() < 1 || !chooser.value()) return false;
    std::string chosen = resolvedName(chooser.value(), chooser.directory());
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
  Fl_Window* ownerWin = ownerWindow(owner);
  HelpWindow& help = HelpWindow::get(book);
  if (!help.shown()) placeBeside(&help, ownerWin);
  help.show();
  makeTransientFor(&help, ownerWin);
  help.showContext(book, context);
}

}  // namespace gui
