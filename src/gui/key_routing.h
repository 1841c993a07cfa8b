// Keys belong to the window that has the keyboard focus.
#pragma once

namespace gui {

// FLTK offers a key that no widget of the focused window used as a shortcut to the widget under
// the mouse pointer, which may be in another window: Enter typed in the help viewer would press
// the button of the dialog behind it. Installed once, this keeps every key event inside the
// window it was typed into.
void keepKeysInTheirWindow();

}  // namespace gui
