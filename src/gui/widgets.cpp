#include "gui/widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <map>
#include <string>

#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/key_routing.h"
#include "gui/resource.h"
#include "gui/text_fit.h"

namespace gui {

namespace {

// Built on first use, so the order of static initialisation does not matter. The table holds bare
// pointers: a registered image must stay alive as long as it can be drawn.
std::map<int, const Fl_Image*>& bitmaps() {
  static std::map<int, const Fl_Image*> table;
  return table;
}

// The text with its tabs expanded to stops every `stop` pixels, as x positions per piece.
int tabbedWidth(const std::string& s, int stop) {
  int x = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = s.find('\t', start);
    std::string piece = s.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    x += static_cast<int>(fl_width(piece.c_str()));
    if (tab == std::string::npos) return x;
    // Goes to the next stop strictly beyond x, so a tab always advances: with stops every 56
    // pixels, 30 moves to 56 and 56 moves to 112.
    x = (x / stop + 1) * stop;
    start = tab + 1;
  }
}

// Has to step exactly as tabbedWidth does, including the cut of each piece's width to whole
// pixels, or lines would be wrapped for a width other than the drawn one.
void drawTabbed(const std::string& s, int x0, int y, int stop) {
  int x = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = s.find('\t', start);
    std::string piece = s.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    fl_draw(piece.c_str(), x0 + x, y);
    x += static_cast<int>(fl_width(piece.c_str()));
    if (tab == std::string::npos) return;
    x = (x / stop + 1) * stop;
    start = tab + 1;
  }
}

}  // namespace

void applyLook() {
  Fl::scheme("gtk+");
  Fl::background(212, 212, 210);
  Fl::background2(255, 255, 255);
  Fl::foreground(20, 20, 20);
  Fl::set_color(FL_SELECTION_COLOR, 48, 96, 160);
  Fl::visible_focus(1);
  Fl::scrollbar_size(scaled(16));
  Fl_Tooltip::size(static_cast<Fl_Fontsize>(dialogFontSize()));
  Fl_Window::default_xclass(kWindowClass);
  keepKeysInTheirWindow();
}

namespace {
std::map<const Fl_Window*, bool>& waitCursors() {
  static std::map<const Fl_Window*, bool> table;
  return table;
}
}  // namespace

void setWaitCursor(Fl_Window* window, bool wait) {
  waitCursors()[window] = wait;
  window->cursor(wait ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

bool showsWaitCursor(const Fl_Window* window) {
  // Looks up with find, as operator[] would add an entry for every window asked about; an unknown
  // window counts as having the ordinary cursor.
  auto it = waitCursors().find(window);
  return it != waitCursors().end() && it->second;
}

// Entries are keyed by address, so one left behind would speak for a later window created at the
// same address.
void forgetCursor(const Fl_Window* window) { waitCursors().erase(window); }

namespace {
std::map<int, double>& bitmapScales() {
  static std::map<int, double> table;
  return table;
}
}  // namespace

void registerBitmap(int resourceId, const Fl_Image* image, double drawnFor) {
  bitmaps()[resourceId] = image;
  bitmapScales()[resourceId] = drawnFor;
}

double bitmapScale(int resourceId) {
  auto it = bitmapScales().find(resourceId);
  return it == bitmapScales().end() ? 1.0 : it->second;
}

const Fl_Image* findBitmap(int resourceId) {
  auto it = bitmaps().find(resourceId);
  return it == bitmaps().end() ? nullptr : it->second;
}

StaticText::StaticText(int x, int y, int w, int h, Look look)
    : Fl_Widget(x, y, w, h), look_(look) {
  box(FL_NO_BOX);
  clear_visible_focus();
}

void StaticText::text(const std::string& t) {
  text_ = t;
  redraw();
}

// The text broken into lines at blanks where a line would pass the right edge; only the lines
// whose full height fits the control (at least the first).
std::vector<std::string> StaticText::shownLines() const {
  if (look_ == Look::GroupBox) return {middleShortened(text_, captionRoom())};
  fl_font(FL_HELVETICA, dialogFontSize());
  int stop = 8 * unitsToPixelsX(4);
  std::vector<std::string> lines;
  std::string rest = text_;
  int bottom = fl_height();
  while (!rest.empty() && (lines.empty() || bottom <= h())) {
    std::size_t cut = rest.size();
    while (tabbedWidth(rest.substr(0, cut), stop) > w()) {
      std::size_t blank = rest.rfind(' ', cut - 1);
      if (blank == std::string::npos || blank == 0) break;
      cut = blank;
    }
    lines.push_back(rest.substr(0, cut));
    rest = cut < rest.size() ? rest.substr(cut + 1) : std::string();
    bottom += fl_height();
  }
  return lines;
}

void StaticText::draw() {
  if (look_ == Look::GroupBox)
    drawFrame();
  else
    drawLines();
}

void StaticText::drawLines() {
  std::vector<std::string> lines = shownLines();
  fl_push_clip(x(), y(), w(), h());
  fl_font(FL_HELVETICA, dialogFontSize());
  fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
  int stop = 8 * unitsToPixelsX(4);
  int lineY = y() + fl_height() - fl_descent();
  for (const std::string& line : lines) {
    drawTabbed(line, x(), lineY, stop);
    lineY += fl_height();
  }
  fl_pop_clip();
}

int StaticText::captionRoom() const { return w() - 16; }

// The frame starts at half the caption's height, so the caption sits on its top edge.
void StaticText::drawFrame() {
  fl_font(FL_HELVETICA, dialogFontSize());
  int half = fl_height() / 2;
  int top = y() + half;
  fl_color(fl_darker(FL_BACKGROUND_COLOR));
  fl_rect(x(), top, w() - 1, h() - half - 1);
  fl_color(FL_WHITE);
  fl_rect(x() + 1, top + 1, w() - 1, h() - half - 1);
  if (text_.empty()) return;
  // A caption too long for the frame loses its middle: a path keeps its file name.
  const std::string shown = middleShortened(text_, captionRoom());
  fl_font(FL_HELVETICA, dialogFontSize());
  int room = captionRoom();
  int tw = std::min(static_cast<int>(fl_width(shown.c_str())), room);
  fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
  fl_rectf(x() + 5, y(), tw + 6, fl_height());
  fl_push_clip(x() + 8, y(), room, fl_height());
  fl_color(FL_FOREGROUND_COLOR);
  fl_draw(shown.c_str(), x() + 8, y() + fl_height() - fl_descent());
  fl_pop_clip();
}

void ShadeLine::draw() {
  fl_color(fl_darker(FL_BACKGROUND_COLOR));
  if (h() > w()) {
    fl_yxline(x(), y(), y() + h() - 1);
    fl_color(FL_WHITE);
    fl_yxline(x() + 1, y(), y() + h() - 1);
  } else {
    fl_xyline(x(), y(), x() + w() - 1);
    fl_color(FL_WHITE);
    fl_xyline(x(), y() + 1, x() + w() - 1);
  }
}

PushButton::PushButton(int x, int y, int w, int h, Dialog& dialog)
    : Fl_Button(x, y, w, h), dialog_(dialog) {}

// Without the focus anywhere in its dialog, Enter still reaches the button as a shortcut.
int PushButton::handle(int event) {
  if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
      dialog_.enterButton() == this && active_r() && visible_r()) {
    simulate_key_action();
    do_callback();
    return 1;
  }
  int used = Fl_Button::handle(event);
  // A focus change can move the Enter outline to another button, so the dialog's buttons are
  // redrawn, not just this one.
  if (event == FL_FOCUS || event == FL_UNFOCUS) dialog_.redrawButtons();
  return used;
}

namespace {
// The scheme's button box has rounded corners, where the background shows: they are painted
// first, so that no mark drawn there before (the focus or the Enter outline) stays behind.
void clearCorners(const Fl_Widget& b) {
  fl_color(b.parent() ? b.parent()->color() : FL_BACKGROUND_COLOR);
  fl_rectf(b.x(), b.y(), b.w(), b.h());
}

// The mark of the button Enter presses: a dark outline that follows the box's rounded corners,
// so that a button keeps its shape whether it has the mark or not.
void drawEnterMark(const Fl_Widget& b) {
  const int x = b.x(), y = b.y(), r = b.x() + b.w() - 1, bottom = b.y() + b.h() - 1;
  fl_color(fl_darker(fl_darker(FL_BACKGROUND_COLOR)));
  fl_xyline(x + 2, y, r - 2);
  fl_xyline(x + 2, bottom, r - 2);
  fl_yxline(x, y + 2, bottom - 2);
  fl_yxline(r, y + 2, bottom - 2);
  fl_point(x + 1, y + 1);
  fl_point(r - 1, y + 1);
  fl_point(x + 1, bottom - 1);
  fl_point(r - 1, bottom - 1);
}
}  // namespace

void PushButton::draw() {
  clearCorners(*this);
  Fl_Button::draw();
  if (dialog_.enterButton() == this) drawEnterMark(*this);
}

// Consults no Dialog, unlike PushButton: it takes any Enter that arrives as a shortcut while it is
// active and visible.
int DefaultButton::handle(int event) {
  if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
      active_r() && visible_r()) {
    simulate_key_action();
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

// A plain button with a dark outline, the mark of the button Enter presses.
void DefaultButton::draw() {
  clearCorners(*this);
  Fl_Button::draw();
  drawEnterMark(*this);
}

// The picture grows with the desktop's scale, as the control does, unless it was drawn for it.
void PictureBox::draw() {
  const Fl_Image* image = findBitmap(bitmap_);
  if (!image) return;
  const double grow = displayScale() / bitmapScale(bitmap_);
  if (grow < 0.99 || grow > 1.01) {
    if (!scaledCopy_ || scaledFrom_ != image) {
      auto size = [grow](int v) { return static_cast<int>(v * grow + 0.5); };
      scaledCopy_.reset(const_cast<Fl_Image*>(image)->copy(size(image->w()), size(image->h())));
      scaledFrom_ = image;
    }
    image = scaledCopy_.get();
  }
  int ix = x() + (w() - image->w()) / 2;
  int iy = y() + (h() - image->h()) / 2;
  fl_push_clip(x(), y(), w(), h());
  const_cast<Fl_Image*>(image)->draw(ix, iy);
  fl_pop_clip();
}

DialogGroup::DialogGroup(int x, int y, int w, int h, Dialog& dialog)
    : Fl_Group(x, y, w, h), dialog_(dialog) {
  box(FL_FLAT_BOX);
  color(FL_BACKGROUND_COLOR);
}

int DialogGroup::handle(int event) {
  // Keys skip Fl_Group's own arrow and Tab navigation. Returning 0 for an unused key lets FLTK
  // offer it again as a shortcut.
  if (event == FL_KEYBOARD) return dialog_.handleKey() ? 1 : 0;
  if (Fl_Group::handle(event)) return 1;
  // Children have had their chance at Escape by now. The visibility test keeps a hidden dialog,
  // such as a replaced client of the frame, from answering it.
  if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape && visible_r()) {
    dialog_.notify(Notify::Clicked, 2);
    return 1;
  }
  return 0;
}

}  // namespace gui
