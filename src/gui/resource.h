// Dialog resources as data: each control with its id, kind, text, place in dialog units and style.
// A dialog is built from its table by gui::Dialog; the table order is also the tab order.
#pragma once

#include <cstddef>

namespace gui {

enum class Kind {
  Static,     // left-aligned text, tabs expanded
  GroupBox,   // chiselled frame with a caption
  ShadeLine,  // chiselled line, vertical when taller than wide
  CheckBox,   // automatic check box
  Radio,      // automatic radio button; a group runs until the next group start
  Edit,       // one-line edit box
  Button,     // push button
  DefButton,  // the default push button: Enter presses it
  DropList,   // drop-down list (a combo box without an edit part)
  ListBox,    // list box with a border and a vertical scroll bar
  Bitmap,     // picture control showing bitmap resource id + 1000
};

// Style bits of a control.
enum Style : unsigned {
  kGroup = 1u << 0,    // starts a group (radio buttons: a new exclusive group)
  kTabStop = 1u << 1,  // reached with the Tab key
  kAutoScroll = 1u << 2,  // edit: scrolls as typed; without it typing stops at the visible width
};

constexpr int kNoId = -1;
// The id of a dialog's help button: F1 presses it.
constexpr int kHelpCommand = 998;

struct ControlRes {
  int id;
  Kind kind;
  const char* text;
  int x, y, w, h;  // dialog units
  unsigned style;
};

struct DialogRes {
  int id;
  int w, h;  // dialog units
  const ControlRes* controls;
  std::size_t count;
};

// Dialog units of the dialog font (8-point sans serif, drawn as a 10-pixel DejaVu Sans at 96 dpi):
// an average character is 7 pixels wide (4 units), a line 13 pixels high (8 units). Everything
// grows with the desktop's scale (gui/desktop.h), so the layout stays the same at any dpi.
constexpr double kUnitX = 1.75;
constexpr double kUnitY = 1.625;
int unitsToPixelsX(int units);
int unitsToPixelsY(int units);

// Font of dialogs and of the status bar at 96 dpi; dialogFontSize() is the one to draw with.
constexpr int kDialogFontSize = 10;
int dialogFontSize();

}  // namespace gui
