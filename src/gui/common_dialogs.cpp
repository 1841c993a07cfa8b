#include "gui/common_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <algorithm>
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
    if (!window) window = new HelpWindow(book.title);
    if (window->loaded_ != book.html) {
      window->view_->value(book.html.c_str());
      window->loaded_ = book.html;
    }
    return *window;
  }
  static Fl_Window* shown_() { return window && window->shown() ? window : nullptr; }
  // The keys the viewer does not use stay here: Escape closes it, nothing reaches its owner.
  int handle(int event) override {
    if (Fl_Double_Window::handle(event)) return 1;
    if ((event != FL_KEYBOARD && event != FL_SHORTCUT) || !shown()) return 0;
    if (event == FL_SHORTCUT && !(Fl::focus() && contains(Fl::focus()))) return 0;
    if (Fl::event_key() == FL_Escape) hide();
    return 1;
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
  static inline HelpWindow* window = nullptr;
  std::string title_;
  std::string loaded_;
  Fl_Help_View* view_ = nullptr;
};

}  // namespace

void setResponder(Responder* responder) { installed = responder; }
Responder* responder() { return installed; }

int messageBox(Dialog* owner, const std::string& text, const std::string& caption) {
  if (installed) return installed->messageBox(owner, text, caption);
  return messageWindow(owner, text, caption, Buttons::Ok);
}

int ask(Dialog* owner, const std::string& text, const std::string& caption, Buttons buttons) {
  if (installed) {
    return buttons == Buttons::Ok ? installed->messageBox(owner, text, caption)
                                  : installed->ask(owner, text, caption, buttons);
  }
  return messageWindow(owner, text, caption, buttons);
}

namespace {

struct ButtonSpec {
  const char* label;
  int answer;
};

std::vector<ButtonSpec> buttonsOf(Buttons b) {
  switch (b) {
    case Buttons::YesNo: return {{"Yes", kAnswerYes}, {"No", kAnswerNo}};
    case Buttons::YesNoCancel:
      return {{"Yes", kAnswerYes}, {"No", kAnswerNo}, {"Cancel", kAnswerCancel}};
    case Buttons::Ok: break;
  }
  return {{"OK", kAnswerOk}};
}

// What the close box and Escape answer: Cancel where there is one, else the last button.
int dismissAnswer(Buttons b) { return buttonsOf(b).back().answer; }

// The box's answer while it runs; its buttons store theirs and close it.
struct MessageRun {
  int answer = 0;
};

// A button of a message box: Enter presses the one that has the focus, and the first one
// (the default) when the focus is elsewhere.
class MessageButton : public Fl_Button {
public:
  MessageButton(int x, int y, int w, int h, bool isDefault)
      : Fl_Button(x, y, w, h), default_(isDefault) {}
  int handle(int event) override {
    bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
    if (enter && ((event == FL_KEYBOARD && Fl::focus() == this) ||
                  (event == FL_SHORTCUT && default_))) {
      simulate_key_action();
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }
  void draw() override {
    Fl_Button::draw();
    if (!default_) return;
    fl_color(fl_darker(fl_darker(FL_BACKGROUND_COLOR)));
    fl_rect(x(), y(), w(), h());
  }

private:
  bool default_;
};

// Room the window manager's title bar takes beside the caption: its buttons and margins.
constexpr int kTitleBarExtra = 110;

}  // namespace

// The text is measured at the dialog font, wrapped at a comfortable width; the window is wide
// enough for the text, the caption and the buttons.
int messageWindow(Dialog* owner, const std::string& text, const std::string& caption,
                  Buttons buttons) {
  fl_open_display();
  const std::vector<ButtonSpec> specs = buttonsOf(buttons);
  fl_font(FL_HELVETICA, dialogFontSize());
  int tw = 0, th = 0;
  fl_measure(text.c_str(), tw, th, 0);
  if (tw > scaled(440)) {
    tw = scaled(440);
    th = 0;
    fl_measure(text.c_str(), tw, th, 1);
  }
  const int pad = 8;  // a left-aligned label is drawn 3 pixels in from each side, and some slack
  fl_font(FL_HELVETICA_BOLD, dialogFontSize() + scaled(2));
  int titleW = static_cast<int>(fl_width(caption.c_str())) + scaled(kTitleBarExtra);
  int bw = scaled(80), gap = scaled(10), n = static_cast<int>(specs.size());
  int buttonsW = n * bw + (n - 1) * gap;
  int w = std::max({tw + pad + scaled(48), scaled(220), titleW, buttonsW + scaled(48)});
  int h = th + scaled(76);
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(w, h, caption.c_str());
  auto* label = new Fl_Box(scaled(24), scaled(18), w - scaled(48), th + scaled(4), text.c_str());
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
  label->labelsize(dialogFontSize());
  MessageRun run;
  std::vector<MessageButton*> made;
  int bx = (w - buttonsW) / 2;
  for (int i = 0; i < n; ++i) {
    auto* b = new MessageButton(bx + i * (bw + gap), h - scaled(40), bw, scaled(26), i == 0);
    b->label(specs[static_cast<std::size_t>(i)].label);
    b->labelsize(dialogFontSize());
    b->argument(specs[static_cast<std::size_t>(i)].answer);
    b->callback([](Fl_Widget* button, void* data) {
      static_cast<MessageRun*>(data)->answer = static_cast<int>(button->argument());
      button->window()->hide();
    }, &run);
    made.push_back(b);
  }
  win->end();
  win->set_modal();
  win->size_range(w, h, w, h);
  win->callback([](Fl_Widget* wnd, void*) { wnd->hide(); });
  Fl_Window* ownerWin = ownerWindow(owner);
  centreOver(win.get(), ownerWin);
  win->show();
  markAsDialog(win.get(), ownerWin);
  made.front()->take_focus();
  while (win->shown()) Fl::wait();
  return run.answer != 0 ? run.answer : dismissAnswer(buttons);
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

namespace {

// Grows every widget of the window by the factor, places and fonts alike, so that the chooser
// matches the program's other windows at any dpi. Sizes are set without the groups' own resize
// rules, which would stretch only the resizable part.
void scaleWindow(Fl_Window* win, double factor) {
  if (factor == 1.0) return;
  auto s = [factor](int v) { return static_cast<int>(v * factor + 0.5); };
  std::vector<Fl_Group*> groups;
  std::function<void(Fl_Group*)> walk = [&](Fl_Group* g) {
    groups.push_back(g);
    for (int i = 0; i < g->children(); ++i) {
      Fl_Widget* w = g->child(i);
      w->Fl_Widget::resize(s(w->x()), s(w->y()), s(w->w()), s(w->h()));
      w->labelsize(static_cast<Fl_Fontsize>(s(w->labelsize())));
      if (auto* in = dynamic_cast<Fl_Input_*>(w)) in->textsize(static_cast<Fl_Fontsize>(s(in->textsize())));
      if (auto* m = dynamic_cast<Fl_Menu_*>(w)) m->textsize(static_cast<Fl_Fontsize>(s(m->textsize())));
      if (Fl_Group* sub = w->as_group()) walk(sub);
    }
  };
  walk(win);
  win->Fl_Widget::resize(win->x(), win->y(), s(win->w()), s(win->h()));
  for (Fl_Group* g : groups) g->init_sizes();
}

// The button's picture drawn at the scale (FLTK draws pictures in pixels); the button shows the
// copy, which the caller keeps while the button exists. Null at 96 dpi or without a picture.
std::unique_ptr<Fl_Image> scaledPicture(Fl_Widget& button, double factor) {
  Fl_Image* picture = button.image();
  if (!picture || (factor > 0.99 && factor < 1.01)) return nullptr;
  auto s = [factor](int v) { return static_cast<int>(v * factor + 0.5); };
  std::unique_ptr<Fl_Image> copy(picture->copy(s(picture->w()), s(picture->h())));
  button.image(copy.get());
  return copy;
}

// FLTK's normal font size, changed for the life of the object.
class ScopedNormalSize {
public:
  explicit ScopedNormalSize(Fl_Fontsize size) : saved_(FL_NORMAL_SIZE) { FL_NORMAL_SIZE = size; }
  ~ScopedNormalSize() { FL_NORMAL_SIZE = saved_; }
  ScopedNormalSize(const ScopedNormalSize&) = delete;
  ScopedNormalSize& operator=(const ScopedNormalSize&) = delete;

private:
  Fl_Fontsize saved_;
};

// Why a folder's list would be empty though it has files: it cannot be read. Empty when it can.
std::string unreadableFolder(const char* dir) {
  if (!dir || !*dir) return {};
  DIR* d = opendir(dir);
  if (!d) return std::string(dir) + ": " + std::strerror(errno);
  closedir(d);
  return {};
}

// Runs the chooser until it closes; a folder it moves to that cannot be read is reported once.
void runChooser(Fl_File_Chooser& chooser, Dialog* owner) {
  std::string shownDir;
  while (chooser.shown()) {
    Fl::wait();
    const char* dir = chooser.directory();
    if (!dir || shownDir == dir) continue;
    shownDir = dir;
    std::string why = unreadableFolder(dir);
    if (!why.empty()) messageBox(owner, "This folder can't be read\n" + why, chooser.label());
  }
}

}  // namespace

bool runFileDialog(Dialog* owner, FileDialogRequest& req) {
  if (installed) return installed->fileDialog(owner, req);
  return fileChooserWindow(owner, req);
}

bool fileChooserWindow(Dialog* owner, FileDialogRequest& req) {
  fl_open_display();
  std::string start = req.dir.empty() ? std::string(".") : req.dir;
  int type = req.kind == FileDialogKind::Save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE;
  std::unique_ptr<Fl_Image> newFolderPicture;  // outlives the chooser that shows it
  Fl_File_Chooser chooser(start.c_str(), chooserFilter(req.filter).c_str(), type,
                          req.title.c_str());
  scaleWindow(chooser.newButton->window(), displayScale());
  chooser.textsize(static_cast<Fl_Fontsize>(dialogFontSize()));
  newFolderPicture = scaledPicture(*chooser.newButton, displayScale());
  // The chooser sizes its text preview by its box, up to FLTK's normal font size: that size
  // grows with the scale while the chooser is open.
  ScopedNormalSize previewSize(static_cast<Fl_Fontsize>(FL_NORMAL_SIZE * displayScale() + 0.5));
  // A bare name would be taken against the current folder, not the preset one.
  if (!req.file.empty()) chooser.value((req.dir + req.file).c_str());
  ChooserParts parts{&chooser, nullptr};
  for (;;) {
    chooser.show();
    mendChooser(parts, req.title, ownerWindow(owner));
    runChooser(chooser, owner);
    if (chooser.count() < 1 || !chooser.value()) return false;
    std::string chosen = resolvedName(chooser.value(), chooser.directory());
    // Cancel and Escape leave the folder shown as the value: nothing was chosen.
    if (isDirectory(chosen)) return false;
    if (req.mustExist && !isRegularFile(chosen)) {
      messageBox(owner, chosen + "\nFile not found.\nCheck the file name and try again.",
                 req.title);
      if (parts.ok) parts.ok->activate();  // the name is still there to be corrected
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
  helpWindow(owner, book, context);
}

void helpWindow(Dialog* owner, const HelpBook& book, int context) {
  Fl_Window* ownerWin = ownerWindow(owner);
  HelpWindow& help = HelpWindow::get(book);
  if (!help.shown()) placeBeside(&help, ownerWin);
  help.show();
  makeTransientFor(&help, ownerWin);
  help.showContext(book, context);
}

Fl_Window* shownHelpWindow() { return HelpWindow::shown_(); }

}  // namespace gui
