// What the desktop asks of every window of the program: its scale (the dpi setting of the
// desktop), the window class, the program's icon, and the hints that make a window a dialog that
// belongs to another one.
#pragma once

class Fl_RGB_Image;
class Fl_Window;

namespace gui {

// The window class of every window ("tolvan"): desktops group the windows and find the desktop
// entry by it.
constexpr const char* kWindowClass = "tolvan";

// The scale of the desktop's dpi setting over 96 dpi: the X resource Xft.dpi (which desktops set)
// and GDK_SCALE (a whole window scale); the larger wins, and neither set gives 1. The X server's
// own size-derived dpi is not a setting and is not looked at.
double scaleFromSettings(const char* xftDpi, const char* gdkScale);
// The desktop's scale, read once from the display (opened if need be).
double displayScale();
// Tests set the scale before the first window is built.
void setDisplayScale(double scale);
// Pixels at 96 dpi to pixels on this desktop.
int scaled(int pixels);

// Every window created from now on has the window class and this icon.
void setProgramIcon(const Fl_RGB_Image* icon);

// A message box or modal dialog: the window manager offers neither minimise nor maximise, and
// the window belongs to its owner (null: none).
void markAsDialog(Fl_Window* window, Fl_Window* owner);
// A tool window of the owner (the help): it stays above the owner and goes with it.
void makeTransientFor(Fl_Window* window, Fl_Window* owner);
// Places the window beside the owner: to its right when the screen has room, else to its left,
// else as far right as the screen allows; top edges level.
void placeBeside(Fl_Window* window, Fl_Window* owner);

}  // namespace gui
