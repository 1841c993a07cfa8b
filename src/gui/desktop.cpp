/*
 * Works out one scale factor from the desktop's dpi settings, converts pixels and dialog units
 * with it, and ties windows to their owners through X11 properties and placement. The factor is
 * read on first use and then kept, so a scale set by hand belongs before anything is measured. The
 * functions that write hints need a real X window and return at once for one that is not shown.
 */
#include "gui/desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gui/resource.h"

namespace gui {

namespace {

double scale = 0;  // 0: not read yet

// A positive number of the whole text, or 0.
double number(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  return end && *end == '\0' && v > 0 && std::isfinite(v) ? v : 0;
}

}  // namespace

double scaleFromSettings(const char* xftDpi, const char* gdkScale) {
  // Xft.dpi "144" gives 1.5 and GDK_SCALE "2" gives 2, so the scale is 2. Unset or unreadable text
  // counts as 0 and ends at the floor of 1.
  double fromDpi = number(xftDpi) / 96.0;
  double fromGdk = std::floor(number(gdkScale));
  // A dialog below its design size would be unreadable; far above it, larger than any screen.
  return std::clamp(std::max({fromDpi, fromGdk, 1.0}), 1.0, 4.0);
}

double displayScale() {
  if (scale == 0) {
    fl_open_display();
    scale = scaleFromSettings(XGetDefault(fl_display, "Xft", "dpi"), std::getenv("GDK_SCALE"));
  }
  return scale;
}

void setDisplayScale(double s) { scale = s; }

int scaled(int pixels) { return static_cast<int>(std::lround(pixels * displayScale())); }

int unitsToPixelsX(int units) { return static_cast<int>(units * kUnitX * displayScale() + 0.5); }
int unitsToPixelsY(int units) { return static_cast<int>(units * kUnitY * displayScale() + 0.5); }
int dialogFontSize() { return scaled(kDialogFontSize); }

void setProgramIcon(const Fl_RGB_Image* icon) {
  Fl_Window::default_xclass(kWindowClass);
  Fl_Window::default_icon(icon);
}

void markAsDialog(Fl_Window* window, Fl_Window* owner) {
  if (!window->shown()) return;
  // _MOTIF_WM_HINTS: functions move and close, decorations border, title and window menu.
  long hints[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
  // For format 32, Xlib takes the data as an array of long even where long has 64 bits, hence the
  // type of hints.
  Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, fl_xid(window), motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(fl_display, fl_xid(window), type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dialog), 1);
  if (owner) XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
  XFlush(fl_display);  // managers follow these properties when they change on a shown window
}

void makeTransientFor(Fl_Window* window, Fl_Window* owner) {
  if (!window->shown() || !owner || !owner->shown()) return;
  XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
  XFlush(fl_display);
}

void placeBeside(Fl_Window* window, Fl_Window* owner) {
  if (!owner || !owner->shown()) return;
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, owner->x(), owner->y());
  const int gap = scaled(8);
  int right = owner->x() + owner->w() + gap;
  int left = owner->x() - gap - window->w();
  // With a work area of 0 to 1920, an owner at 1000 that is 600 wide, a gap of 8 and a window 400
  // wide, the right side would end at 2008, so the window goes left, to 592.
  int x = right + window->w() <= sx + sw ? right
          : left >= sx                   ? left
                                         : std::max(sx, sx + sw - window->w());
  // The inner max keeps the bounds in order for a window taller than the work area, which then
  // starts at its top.
  int y = std::clamp(owner->y(), sy, std::max(sy, sy + sh - window->h()));
  window->position(x, y);
}

}  // namespace gui
