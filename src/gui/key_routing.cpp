#include "gui/key_routing.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

namespace gui {

namespace {

bool isKeyEvent(int event) {
  return event == FL_KEYBOARD || event == FL_KEYUP || event == FL_SHORTCUT;
}

// A widget under the pointer in another window is forgotten before the key is handled, so that
// the shortcut search starts in the key's own window.
int routeEvent(int event, Fl_Window* window) {
  Fl_Widget* below = Fl::belowmouse();
  if (isKeyEvent(event) && window && below && below->top_window() != window->top_window())
    Fl::belowmouse(nullptr);
  return Fl::handle_(event, window);
}

}  // namespace

void keepKeysInTheirWindow() { Fl::event_dispatch(routeEvent); }

}  // namespace gui
