// The open list of a drop-down: a borderless window below the control (above it when the screen
// has no room below) that shows at most a screenful of entries and scrolls through the rest.
#pragma once

#include <string>
#include <vector>

class Fl_Widget;

namespace gui {

// The most entries the open list shows at once.
constexpr int kListPopupRows = 16;

// A tab in an entry parts its columns: the closed control shows the first, the open list all.
// Opens the list under `control` with `current` marked and waits for the choice: the index
// picked with a click or Enter, or -1 when the list was closed with Escape, a click outside
// it or Alt+Up / F4.
int popupList(Fl_Widget& control, const std::vector<std::string>& entries, int current);

// The open list while it shows (null otherwise), for tests that look at it.
Fl_Widget* openPopupList();

}  // namespace gui
