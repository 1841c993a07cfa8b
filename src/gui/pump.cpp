#include "gui/pump.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace gui {

void pumpOneEvent() {
  if (!fl_display) return;
  // Fl::check() would handle every queued event; the X queue gives us exactly one.
  if (XEventsQueued(fl_display, QueuedAfterReading) > 0) {
    XEvent event;
    XNextEvent(fl_display, &event);
    fl_handle(event);
  }
  Fl::flush();
}

}  // namespace gui
