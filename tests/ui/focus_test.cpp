// Keys stay in the window they are typed into, with real key presses under a window manager:
// the help viewer, a message box, the file chooser and the report each keep theirs, and the main
// window behind them (the pointer resting on it) sees none. Also F1 and the channel boxes by
// keyboard.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gui/common_dialogs.h"
#include "gui/frame.h"
#include "gui/widgets.h"
#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "screenshot.h"
#include "ui/resources.h"
#include "ui/tolvan_app.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"
#include "xi_builder.h"

using namespace ui;
using gui::Notify;

namespace {

void settle() {
  XSync(fl_display, False);
  for (int i = 0; i < 10; ++i) Fl::wait(0.01);
}

std::string xid(Fl_Window* w) { return std::to_string(fl_xid(w)); }

bool viewable(Fl_Window* w) {
  XWindowAttributes a{};
  return w && w->shown() && XGetWindowAttributes(fl_display, fl_xid(w), &a) &&
         a.map_state == IsViewable;
}

// Waits until the window manager has put the window on the screen.
void waitViewable(Fl_Window* w) {
  for (int i = 0; i < 250 && !viewable(w); ++i) Fl::wait(0.02);
  settle();
}

// Real key presses into the window, which gets the X input focus first.
void keys(Fl_Window* window, const std::string& names) {
  runCommand(std::string(TIMEOUT) + " 10 " + XDOTOOL + " windowfocus --sync " + xid(window) +
             " key --clearmodifiers --delay 20 " + names);
  settle();
}

// The pointer rests on the window (where FLTK looked for a shortcut's widget).
void pointerOver(Fl_Window* window) {
  runCommand(std::string(XDOTOOL) + " mousemove --window " + xid(window) + " 60 60");
  settle();
}

// Keys sent to the window of that title once the program waits in it (a modal box runs its own
// loop): a background xdotool waits for the window, focuses it and types. A window still open
// eight seconds later is closed, so that a test fails rather than hangs.
struct Planned {
  std::string title;
  bool forced = false;
};
std::vector<pid_t> typists;  // the background xdotools, ended with the test
Planned planned;

// The text inside single quotes of a shell command.
std::string escapeQuotes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

void closePlanned(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w->label() && planned.title == w->label() && w->shown()) {
      planned.forced = true;
      w->hide();
      return;
    }
  }
}

void keysSoon(const std::string& title, const std::string& names) {
  planned = {title, false};
  // Typed again while the window is there: a window manager may keep the focus from a window
  // for a moment after it appears.
  const std::string find = std::string(XDOTOOL) + " search --onlyvisible";
  const std::string name = " --name '^" + title + "$'";
  // The tests run with an empty PATH (see work_dir.h): the script brings its own.
  const std::string script = "PATH=/usr/bin:/bin; " + find + " --sync" + name + " >/dev/null; while id=$(" + find + name +
                             " | head -n 1); [ -n \"$id\" ]; do " + XDOTOOL +
                             " windowfocus --sync $id key --clearmodifiers --delay 20 " + names +
                             "; sleep 0.5; done";
  std::string pid;
  runCommand(std::string(TIMEOUT) + " 8 /bin/sh -c '" + escapeQuotes(script) +
                 "' >/dev/null 2>&1 & echo $!",
             &pid);
  if (pid_t typist = static_cast<pid_t>(std::atoi(pid.c_str())); typist > 0)
    typists.push_back(typist);
  Fl::add_timeout(8.5, closePlanned);
}

// The window manager the tests run under, started for this program and ended with it.
class WindowManager : public ::testing::Environment {
public:
  void SetUp() override {
    fl_open_display();
#ifdef OPENBOX
    pid_ = fork();
    if (pid_ == 0) {
      execl(OPENBOX, OPENBOX, "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it has put a window of ours on the screen (its first start can take seconds).
    Display* d = fl_display;
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(d, probe);
    Atom wmState = XInternAtom(d, "WM_STATE", False);
    for (int i = 0; i < 500; ++i) {
      Atom type = 0;
      int format;
      unsigned long n = 0, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format, &n,
                         &after, &data);
      if (data) XFree(data);
      if (n > 0) break;
      usleep(20000);
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
#endif
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

private:
  pid_t pid_ = -1;
};
const auto* const wm = ::testing::AddGlobalTestEnvironment(new WindowManager);

// The real windows, with a record of what the program asked.
class RealWindows : public gui::Responder {
public:
  std::vector<std::string> boxes;
  std::vector<int> helps;
  int reports = 0;
  std::function<void()> beforeBox = [] {};
  int messageBox(gui::Dialog* owner, const std::string& text, const std::string& caption) override {
    boxes.push_back(text);
    beforeBox();
    return gui::messageWindow(owner, text, caption, gui::Buttons::Ok);
  }
  bool fileDialog(gui::Dialog* owner, gui::FileDialogRequest& req) override {
    return gui::fileChooserWindow(owner, req);
  }
  // The report runs as it does without a responder, in the main window.
  int execute(gui::Dialog& d) override {
    ++reports;
    Fl_Window* host = d.widget()->window();
    d.focusFirstTabStop();
    if (onReport) onReport(host);
    for (int i = 0; i < 400 && d.hasWindow() && host->shown(); ++i) Fl::wait(0.02);
    if (d.hasWindow()) d.Destroy(0);  // the keys did not close it: the test fails, not hangs
    return d.result();
  }
  std::function<void(Fl_Window*)> onReport;
  void help(gui::Dialog* owner, const gui::HelpBook& book, int context) override {
    helps.push_back(context);
    gui::helpWindow(owner, book, context);
  }
};

class Focus : public ::testing::Test {
protected:
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  RealWindows windows;
  std::unique_ptr<tolvanApp> app;
  Fl_Window* main = nullptr;
  void SetUp() override {
    gui::setResponder(&windows);
    PatchBuilder().drumChan(0).write(dir.file("gm.mxp"));  // no start-up box
    app = std::make_unique<tolvanApp>();
    app->InitMainWindow();
    main = app->mainWindow()->window();
    waitViewable(main);
  }
  void TearDown() override {
    Fl::remove_timeout(closePlanned);
    // A typist still waiting must not type into the next test's windows.
    for (pid_t typist : typists) kill(typist, SIGTERM);
    typists.clear();
    if (Fl_Window* help = gui::shownHelpWindow()) help->hide();
    app.reset();
    settle();
    gui::setResponder(nullptr);
  }
  tolvanDialog& dialog() { return *app->mainDialog(); }
};

// Run first: after the message box test and another one, the report's Enter in this test is
// lost under openbox (not yet understood; each pair of the tests passes).
TEST_F(Focus, TheReportKeepsItsKeysAndF1OpensItsHelp) {
  SmfBuilder()
      .track({{0, smf::endOfTrack()}})
      .track({{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, smf::endOfTrack()}})
      .write(dir.file("song.mid"));
  writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
  setField(dialog().settings.inst[0], dir.file("piano.xi"));
  dialog().SetText(kIdMidiFile, dir.file("song.mid"));
  windows.onReport = [&](Fl_Window* host) {
    keys(host, "F1");
    if (Fl_Window* help = gui::shownHelpWindow()) {
      waitViewable(help);
      help->hide();
      settle();
    }
    keys(host, "Escape");
  };
  dialog().notify(Notify::Clicked, kIdConvert);
  EXPECT_EQ(windows.helps, std::vector<int>{10001});
  EXPECT_EQ(windows.reports, 1);
  EXPECT_TRUE(app->mainWindow()->shown());  // Escape cancelled the report, nothing more
  EXPECT_FALSE(std::filesystem::exists(dir.file("song.XM")));

  windows.onReport = [&](Fl_Window* host) { keys(host, "Return"); };
  dialog().notify(Notify::Clicked, kIdConvert);
  settle();
  EXPECT_EQ(windows.reports, 2);  // SAVE, and no second conversion
  EXPECT_TRUE(std::filesystem::exists(dir.file("song.XM")));
  EXPECT_TRUE(windows.boxes.empty());
}

TEST_F(Focus, TheHelpWindowKeepsItsKeysAndClosesOnEscape) {
  keys(main, "F1");  // F1 opens the help
  ASSERT_EQ(windows.helps, std::vector<int>{10000});
  Fl_Window* help = gui::shownHelpWindow();
  ASSERT_NE(help, nullptr);
  waitViewable(help);
  pointerOver(main);
  keys(help, "Return");  // no CONVERT behind it
  EXPECT_TRUE(windows.boxes.empty());
  keys(help, "Escape");  // closes the help, not the program
  EXPECT_EQ(gui::shownHelpWindow(), nullptr);
  EXPECT_TRUE(app->mainWindow()->shown());
  EXPECT_TRUE(windows.boxes.empty());
}

TEST_F(Focus, AMessageBoxKeepsItsKeys) {
  for (const char* key : {"Escape", "Return"}) {
    windows.boxes.clear();
    windows.beforeBox = [&] { keysSoon("File Error", key); };
    pointerOver(main);
    dialog().notify(Notify::Clicked, kIdConvert);  // no MIDI file named: one box
    EXPECT_FALSE(planned.forced) << key;  // the key closed the box
    EXPECT_EQ(windows.boxes.size(), 1u) << key;
    EXPECT_TRUE(app->mainWindow()->shown()) << key;
  }
}

TEST_F(Focus, TheChooserKeepsItsKeys) {
  pointerOver(main);
  keysSoon("Select a file to convert", "Escape");
  dialog().notify(Notify::Clicked, kIdBrowseMidi);
  settle();
  EXPECT_FALSE(planned.forced);
  EXPECT_TRUE(app->mainWindow()->shown());
  EXPECT_EQ(dialog().GetText(kIdMidiFile), "");
}

TEST_F(Focus, TheChannelBoxesAreOneGroupOfTheKeyboard) {
  dialog().SetFocus(kIdChannelNo);
  keys(main, "Tab");
  EXPECT_EQ(Fl::focus(), dialog().widgetOf(kIdFirstChannelBox));
  keys(main, "Right Right space");
  EXPECT_EQ(Fl::focus(), dialog().widgetOf(kIdFirstChannelBox + 2));
  EXPECT_EQ(dialog().IsChecked(kIdFirstChannelBox + 2), 0);
  keys(main, "Left Left Left space");  // wraps to the last box
  EXPECT_EQ(Fl::focus(), dialog().widgetOf(kIdFirstChannelBox + 31));
  dialog().GetSettings();
  EXPECT_EQ(dialog().settings.cflags[0], 0xFFFFFFFFu & ~(1u << 2) & ~(1u << 31));
  keys(main, "Tab");  // out of the group to the quantisation
  EXPECT_EQ(Fl::focus(), dialog().widgetOf(kIdQuant64));
}

}  // namespace
