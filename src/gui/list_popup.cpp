/*
 * Runs the open list of a drop-down as a nested event loop that returns the chosen index.
 * popupList measures the entries, places a borderless window, grabs all input and waits until the
 * window's event handler calls finish, which stores the index and ends the loop. Browser lines
 * count from 1, with 0 for no line, while entry indexes count from 0, so value() - 1 converts a
 * line and turns "nothing marked" into -1.
 */
#include "gui/list_popup.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "gui/resource.h"

namespace gui {

namespace {

// Set only while popupList waits; the browser it points to dies with that call's window.
Fl_Widget* shownList = nullptr;

// The width of the first column: the widest first part of an entry.
int firstColumnWidth(const std::vector<std::string>& entries) {
  int widest = 0;
  for (const std::string& e : entries) {
    // Without a tab, find gives npos and the whole entry is measured. fl_width uses the current
    // font, so fl_font must have been called before.
    std::string first = e.substr(0, e.find('\t'));
    widest = std::max(widest, static_cast<int>(fl_width(first.c_str())));
  }
  return widest;
}

// The entries, each line as high as its text, so that the window's height gives the rows.
class PopupBrowser : public Fl_Hold_Browser {
public:
  PopupBrowser(int x, int y, int w, int h, int row) : Fl_Hold_Browser(x, y, w, h), row_(row) {}

protected:
  int item_height(void*) const override { return row_; }

private:
  int row_;
};

// The entries in a browser filling a borderless window; it holds the keyboard and the pointer
// until an entry is picked or the list is closed.
class PopupWindow : public Fl_Menu_Window {
public:
  PopupWindow(int x, int y, int w, int h) : Fl_Menu_Window(x, y, w, h) {}
  Fl_Hold_Browser* list = nullptr;
  int picked = -1;
  bool done = false;

  int handle(int event) override {
    switch (event) {
      case FL_KEYBOARD:
      case FL_SHORTCUT: return key();
      case FL_PUSH:
        if (!Fl::event_inside(0, 0, w(), h())) return finish(-1);
        break;
      case FL_RELEASE:
        // A release over the entries picks one; the scroll bar only scrolls.
        if (Fl::event_inside(list) && Fl::event_x() < list->x() + list->w() - list->scrollbar_size() -
                                                          Fl::box_dw(list->box())) {
          // The browser handles the release first, so that its value is final when it is read.
          Fl_Menu_Window::handle(event);
          return finish(list->value() - 1);
        }
        break;
      default: break;
    }
    return Fl_Menu_Window::handle(event);
  }

private:
  int key() {
    const int n = list->size();
    const int page = std::max(1, list->h() / std::max(1, list->textsize()) - 1);
    const bool alt = Fl::event_state(FL_ALT) != 0;
    int line = std::max(1, list->value());
    switch (Fl::event_key()) {
      case FL_Escape: return finish(-1);
      case FL_Enter:
      case FL_KP_Enter: return finish(list->value() - 1);
      case FL_Up: if (alt) return finish(-1); line = std::max(1, line - 1); break;
      case FL_Down: line = list->value() < 1 ? 1 : std::min(n, line + 1); break;
      case FL_Page_Up: line = std::max(1, line - page); break;
      case FL_Page_Down: line = std::min(n, line + page); break;
      case FL_Home: line = 1; break;
      case FL_End: line = n; break;
      case FL_Tab: return 1;  // the list keeps the keyboard while it is open
      default:
        if (Fl::event_key() == FL_F + 4) return finish(-1);
        return 1;
    }
    list->value(line);
    // Scrolls no further than needed: a line above the view becomes the top one, a line below it
    // the bottom one.
    if (!list->displayed(line)) line < list->topline() ? list->topline(line) : list->bottomline(line);
    return 1;
  }
  // Only flags the end; the window is hidden by popupList once the current Fl::wait returns.
  int finish(int index) {
    picked = index;
    done = true;
    return 1;
  }
};

}  // namespace

Fl_Widget* openPopupList() { return shownList; }

int popupList(Fl_Widget& control, const std::vector<std::string>& entries, int current) {
  Fl_Window* top = control.top_window();
  if (entries.empty() || !top) return -1;
  const int size = dialogFontSize();
  fl_font(FL_HELVETICA, size);
  const int row = fl_height(), column = firstColumnWidth(entries) + fl_width("  ");
  int widest = 0;
  for (const std::string& e : entries) {
    std::string rest = e.find('\t') == std::string::npos ? e : e.substr(e.find('\t') + 1);
    widest = std::max(widest, static_cast<int>(fl_width(rest.c_str())));
  }
  const bool twoColumns = std::any_of(entries.begin(), entries.end(),
                                      [](const std::string& e) { return e.find('\t') != std::string::npos; });
  const int rows = std::min<int>(kListPopupRows, static_cast<int>(entries.size()));
  const int scrollbar = static_cast<int>(entries.size()) > rows ? Fl::scrollbar_size() : 0;
  int w = std::max(control.w(), (twoColumns ? column : 0) + widest + scrollbar + 12);

  // Below the control, or above it when there is more room there; never past the work area.
  int cx = top->x_root() + control.x(), cy = top->y_root() + control.y();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, cx, cy);
  const int below = sy + sh - (cy + control.h()), above = cy - sy;
  const int room = std::max(below, above);
  // The 4 pixels are kept for the border, and one row shows however little room there is.
  const int shown = std::max(1, std::min(rows, (room - 4) / row));
  const int h = shown * row + 4;
  // With a work area 1000 high from 0, a control 20 high at 900 and 16 rows of 16, h is 260; below
  // is 80 and above 900, so the list opens at 640.
  int y = below >= h || below >= above ? cy + control.h() : cy - h;
  // The inner max keeps the upper bound from falling under the lower, which std::clamp requires; a
  // list wider than the work area starts at its left edge.
  int x = std::clamp(cx, sx, std::max(sx, sx + sw - w));

  Fl_Group* saved = Fl_Group::current();
  // Otherwise the popup would become a child of whatever group is being built.
  Fl_Group::current(nullptr);
  PopupWindow popup(x, y, w, h);
  popup.set_override();
  // Becomes a child of the popup, whose constructor opened it as the current group, and is deleted
  // with it.
  auto* list = new PopupBrowser(0, 0, w, h, row);
  list->textsize(size);
  list->visible_focus(0);
  // Static because the browser keeps the pointer instead of copying the widths; the second 0 ends
  // the array.
  static int columns[] = {0, 0};
  columns[0] = twoColumns ? column : 0;
  if (twoColumns) list->column_widths(columns);
  for (const std::string& e : entries) list->add(e.c_str());
  popup.end();
  popup.list = list;
  Fl_Group::current(saved);
  // An index out of range marks nothing.
  list->value(current >= 0 && current < list->size() ? current + 1 : 0);
  if (list->value() > 0) list->middleline(list->value());

  Fl_Widget* focus = Fl::focus();
  popup.show();
  Fl::grab(&popup);
  Fl::focus(&popup);
  shownList = list;
  while (!popup.done && popup.shown()) Fl::wait();
  shownList = nullptr;
  Fl::grab(nullptr);
  popup.hide();
  if (focus) Fl::focus(focus);
  return popup.picked;
}

}  // namespace gui
