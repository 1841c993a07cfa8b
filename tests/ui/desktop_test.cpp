// The desktop program among other windows of a desktop, as a window manager and a user see it:
// the window class and icon of every window, the message box's hints, the help window beside
// and transient for the main window, and the whole window twice as large at 192 dpi (Xft.dpi or
// GDK_SCALE) with screenshots of the main window and the report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "screenshot.h"
#include "xi_builder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

class Program {
public:
  Program(const std::string& dir, const char* gdkScale = nullptr) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (gdkScale) setenv("GDK_SCALE", gdkScale, 1);
      execl(TOLVAN_EXE, "tolvan", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

private:
  pid_t pid_ = -1;
};

std::string tool(const std::string& path, const std::string& args) {
  std::string out;
  runCommand(std::string(TIMEOUT) + " 10 " + path + " " + args + " 2>/dev/null", &out);
  return out;
}
std::string xdo(const std::string& args) { return tool(XDOTOOL, args); }
std::string xprop(const std::string& window, const std::string& property) {
  return tool(XPROP, "-id " + window + " " + property);
}

// The instance name and the class, which X spells with a capital.
const char* const kClass = "WM_CLASS(STRING) = \"tolvan\", \"Tolvan\"\n";

std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// The first visible window with the name, waiting for it.
std::string windowNamed(const std::string& name) {
  return firstLine(xdo("search --sync --onlyvisible --name '^" + name + "$'"));
}

struct Geometry {
  int x = -1, y = -1, w = -1, h = -1;
};
Geometry geometry(const std::string& window) {
  Geometry g;
  std::string out = xdo("getwindowgeometry --shell " + window);
  std::sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.w, &g.h);
  return g;
}

void key(const std::string& window, const std::string& keys) {
  xdo("windowfocus --sync " + window + " key --clearmodifiers --delay 30 " + keys);
  std::this_thread::sleep_for(300ms);
}

// A line of X resources on the display (the root window's RESOURCE_MANAGER, where xrdb puts
// them) while the object lives, after the resources the display has; they come back afterwards.
// The connection stays open: a server whose last client leaves resets and forgets them (and
// refuses connections while it resets, so opening is tried for a while).
Display* openDisplay() {
  Display* display = nullptr;
  for (int i = 0; i < 40 && !display; ++i) {
    display = XOpenDisplay(nullptr);
    if (!display) std::this_thread::sleep_for(50ms);
  }
  return display;
}

// A connection held for a whole test, so that the server does not reset between the programs the
// test starts one after the other.
struct HeldDisplay {
  Display* display = openDisplay();
  ~HeldDisplay() {
    if (display) XCloseDisplay(display);
  }
};

class ScopedResources {
public:
  explicit ScopedResources(const std::string& line) : display_(openDisplay()) {
    if (!display_) return;
    const char* old = XResourceManagerString(display_);
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    set(old_ + line);
  }
  ~ScopedResources() {
    if (!display_) return;
    if (hadOld_)
      set(old_);
    else
      XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
    XSync(display_, False);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

private:
  void set(const std::string& text) {
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XSync(display_, False);
  }
  Display* display_;
  std::string old_;
  bool hadOld_ = false;
};

void writeSet(ScratchDir& dir) {
  SmfTrack melody = {{0, {0xC0, 0}}};
  for (int i = 0; i < 8; ++i) {
    melody.push_back({0, {0x90, static_cast<uint8_t>(60 + i), 100}});
    melody.push_back({96, {0x80, static_cast<uint8_t>(60 + i), 0}});
  }
  melody.push_back({0, smf::endOfTrack()});
  SmfBuilder().format(1).division(96).track({{0, smf::endOfTrack()}}).track(melody).write(
      dir.file("song.mid"));
  writeXi(dir.file("piano.xi"), xiInstrument("Piano", 256));
  PatchBuilder().name(0, "Piano").inst(0, dir.file("piano.xi")).drumChan(0).write(
      dir.file("gm.mxp"));
}

TEST(Desktop, WindowClassIconsDialogHintsAndTheHelpBesideTheMainWindow) {
  HeldDisplay held;
  ScratchDir dir;  // no patch file: the start-up box comes first
  Program program(dir.path());
  std::string box = windowNamed("Patch File Load Error");
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(xprop(box, "WM_CLASS"), kClass);
  // Functions move and close only; border, title and window menu.
  EXPECT_EQ(xprop(box, "_MOTIF_WM_HINTS"),
            "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0\n");
  EXPECT_NE(xprop(box, "_NET_WM_ICON").find("Icon (48 x 48)"), std::string::npos);
  key(box, "Return");

  std::string main = windowNamed("TOLVAN File Converter v1.1");
  ASSERT_FALSE(main.empty());
  EXPECT_EQ(xprop(main, "WM_CLASS"), kClass);
  EXPECT_NE(xprop(main, "_NET_WM_ICON").find("Icon (48 x 48)"), std::string::npos);
  Geometry g = geometry(main);
  EXPECT_EQ(g.w, 442);  // neither Xft.dpi nor GDK_SCALE is set on the test display
  EXPECT_EQ(g.h, 332);

  key(main, "Tab Tab Tab Tab Tab Return");  // from the MIDI edit to HELP
  std::string help = windowNamed("TOLVAN File Converter Help");
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(xprop(help, "WM_CLASS"), kClass);
  std::string transient = xprop(help, "WM_TRANSIENT_FOR");
  char hex[32] = {};
  ASSERT_EQ(std::sscanf(transient.c_str(), "WM_TRANSIENT_FOR(WINDOW): window id # %31s", hex), 1)
      << transient;
  EXPECT_EQ(std::stoul(hex, nullptr, 16), std::stoul(main));
  Geometry h = geometry(help);
  EXPECT_GE(h.x, g.x + g.w);  // beside it, not over it
  EXPECT_LT(h.x, g.x + g.w + 40);
  EXPECT_EQ(h.y, g.y);
}

// Converts at the scale the environment gives and screenshots both dialogs.
void convertAndShoot(ScratchDir& dir, const std::string& main, const std::string& name) {
  xdo("windowfocus --sync " + main + " type --delay 5 '" + dir.file("song.mid") + "'");
  EXPECT_TRUE(screenshot(std::stoul(main), "main_window_" + name));
  key(main, "Return");
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(screenshot(std::stoul(main), "report_" + name));
  key(main, "Escape");
}

TEST(Desktop, AtTwiceTheDpiTheWindowIsTwiceAsLarge) {
  HeldDisplay held;
  ScratchDir dir;
  writeSet(dir);
  {
    Program program(dir.path(), "2");
    std::string main = windowNamed("TOLVAN File Converter v1.1");
    ASSERT_FALSE(main.empty());
    Geometry g = geometry(main);
    EXPECT_EQ(g.w, 884);
    EXPECT_EQ(g.h, 664);
  }
  // Xft.dpi, as desktops set it in the X resources; read by the program at its start.
  {
    ScopedResources dpi("Xft.dpi:\t192\n");
    ASSERT_TRUE(dpi.ok()) << "no display";
    Program program(dir.path());
    std::string main = windowNamed("TOLVAN File Converter v1.1");
    ASSERT_FALSE(main.empty());
    Geometry g = geometry(main);
    EXPECT_EQ(g.w, 884);
    EXPECT_EQ(g.h, 664);
    convertAndShoot(dir, main, "192dpi");
  }
  {
    Program program(dir.path());
    std::string main = windowNamed("TOLVAN File Converter v1.1");
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(geometry(main).w, 442);
    convertAndShoot(dir, main, "96dpi");
  }
}

}  // namespace
