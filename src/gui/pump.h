// The one-event pump of the window layer: a long job on the user-interface thread calls it to
// keep the windows alive.
#pragma once

namespace gui {

// Handles at most one pending window-system event, repaints what it damaged, and returns at once;
// does nothing when no event is queued or no display is open.
void pumpOneEvent();

}  // namespace gui
