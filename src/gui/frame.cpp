/*
 * Runs the main window: one swappable client dialog above an optional status bar, with rules for
 * when the window may close. Close requests from the close box, a destroyed client or a released
 * hold all pass through requestClose, which may postpone them or let the client refuse. Painting
 * of the bar runs from its FLTK widget back into StatusBar::draw, which hands each gadget a
 * PaintContext that shifts coordinates to the gadget's own corner. The bar has to be inserted
 * before Create, because that is where it gets its widget.
 */
#include "gui/frame.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/widgets.h"

namespace gui {

PaintContext::PaintContext(int x, int y, int w, int h, int font, int size)
    : x_(x), y_(y), w_(w), h_(h), font_(font), size_(size) {}

int PaintContext::fontHeight() const {
  fl_font(font_, size_);
  return fl_height();
}

void PaintContext::textCentred(int x, int y, const char* text) {
  fl_font(font_, size_);
  int tw = static_cast<int>(fl_width(text));
  fl_color(FL_FOREGROUND_COLOR);
  // fl_draw wants the baseline, so y moves down by the line height less the descent: 13 and 3 put
  // it 10 pixels below the top.
  fl_draw(text, x_ + x - tw / 2, y_ + y + fl_height() - fl_descent());
}

// Inside a draw() the X graphics context is ours: an inverting fill, then back to copying.
void PaintContext::invertRect(int x0, int y0, int x1, int y1) {
  // The differences below are cast to unsigned, so a reversed rectangle would turn into a huge
  // one.
  if (x1 <= x0 || y1 <= y0) return;
  XSetFunction(fl_display, fl_gc, GXinvert);
  XFillRectangle(fl_display, fl_window, fl_gc, x_ + x0, y_ + y0, static_cast<unsigned>(x1 - x0),
                 static_cast<unsigned>(y1 - y0));
  XSetFunction(fl_display, fl_gc, GXcopy);
}

void Gadget::repaintNow() {
  // bar_ is null until StatusBar::insert sets it, so a gadget outside a bar ignores the call;
  // inside one, the whole bar is redrawn.
  if (bar_) bar_->repaint();
}

class StatusBar::Widget : public Fl_Widget {
public:
  Widget(int x, int y, int w, int h, StatusBar& bar) : Fl_Widget(x, y, w, h), bar_(bar) {
    clear_visible_focus();
  }
  void draw() override { bar_.draw(x(), y(), w(), h()); }

private:
  StatusBar& bar_;
};

StatusBar::StatusBar(int font, int size) : font_(font), size_(size) {}

StatusBar::~StatusBar() = default;

void StatusBar::insert(std::unique_ptr<Gadget> gadget) {
  gadget->bar_ = this;
  gadgets_.push_back(std::move(gadget));
}

// Two pixels above the gadgets, one below; gadget sizes are pixels at 96 dpi.
int StatusBar::height() const {
  int h = 0;
  for (const auto& g : gadgets_) h = std::max(h, g->height());
  return scaled(h + 3);
}

void StatusBar::repaint() {
  if (!widget_) return;
  widget_->redraw();
  Fl::flush();
}

void StatusBar::attach(Fl_Window* window, int x, int y, int w, int h) {
  Fl_Group* saved = Fl_Group::current();
  // A new widget joins the current group by itself. Clearing the group leaves the placing to add()
  // below, and the caller's group is put back afterwards.
  Fl_Group::current(nullptr);
  widget_ = new Widget(x, y, w, h, *this);
  window->add(widget_);
  Fl_Group::current(saved);
}

// Lays the gadgets out from the left, the wide one taking what the others leave, and paints them.
void StatusBar::draw(int x, int y, int w, int h) {
  fl_push_clip(x, y, w, h);
  fl_color(FL_BACKGROUND_COLOR);
  fl_rectf(x, y, w, h);
  fl_color(fl_darker(FL_BACKGROUND_COLOR));
  fl_xyline(x, y, x + w - 1);
  fl_color(FL_WHITE);
  fl_xyline(x, y + 1, x + w - 1);
  const int margin = scaled(2);
  // Each fixed gadget counts with the margin after it. At scale 1 with w = 400 and one fixed
  // gadget of 100, fixed is 102 and the wide one gets 400 - 102 - 4 = 294.
  int fixed = 0;
  for (const auto& g : gadgets_)
    if (!g->wideAsPossible()) fixed += scaled(g->width()) + margin;
  int gx = x + margin;
  for (const auto& g : gadgets_) {
    int gw = g->wideAsPossible() ? std::max(0, w - fixed - 2 * margin) : scaled(g->width());
    int gy = y + margin;
    int gh = scaled(g->height());
    if (g->border() == Gadget::Border::Recessed)
      fl_draw_box(FL_THIN_DOWN_FRAME, gx, gy, gw, gh, FL_BACKGROUND_COLOR);
    // PaintContext only offsets coordinates, so this clip is what keeps a gadget's drawing inside
    // its field.
    fl_push_clip(gx, gy, gw, gh);
    PaintContext dc(gx, gy, gw, gh, font_, size_);
    g->Paint(dc);
    fl_pop_clip();
    gx += gw + margin;
  }
  fl_pop_clip();
}

namespace {

class FrameWindow : public Fl_Double_Window {
public:
  FrameWindow(int w, int h, const char* title) : Fl_Double_Window(w, h, title) {}
};

}  // namespace

DecoratedFrame::DecoratedFrame(const std::string& title, Dialog* client, int w, int h)
    : title_(title), client_(client), owned_(client), w_(w), h_(h) {}

DecoratedFrame::~DecoratedFrame() {
  // The callback captures this frame, so it is cleared on a client that may outlive the frame.
  // This comes before the delete below, since client_ and owned_ may be the same dialog.
  if (client_) client_->onDestroyed = nullptr;
  if (owned_) {
    owned_->onDestroyed = nullptr;
    delete owned_;
  }
  if (window_) {
    forgetCursor(window_);
    window_->hide();
    // Deleting the window deletes the bar's widget too, while the StatusBar it refers to still
    // exists: members go only after this body.
    delete window_;
  }
}

void DecoratedFrame::setIcon(const Fl_RGB_Image* icon) { icon_ = icon; }

void DecoratedFrame::insertStatusBar(std::unique_ptr<StatusBar> bar) { bar_ = std::move(bar); }

Fl_Window* DecoratedFrame::window() const { return window_; }

bool DecoratedFrame::shown() const { return window_ && window_->shown(); }

// The frame's size is given in pixels at 96 dpi and grows with the desktop's scale.
void DecoratedFrame::Create(bool show) {
  fl_open_display();
  Fl_Group::current(nullptr);
  int w = scaled(w_), h = scaled(h_);
  window_ = new FrameWindow(w, h, title_.c_str());
  window_->end();
  window_->size_range(w, h, w, h);
  if (icon_) window_->icon(icon_);
  window_->callback(
      [](Fl_Widget*, void* data) {
        // Escape reaches the window only when no dialog took it; the close box always does.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<DecoratedFrame*>(data)->requestClose();
      },
      this);
  if (bar_) {
    int bh = bar_->height();
    bar_->attach(window_, 0, h - bh, w, bh);
  }
  // client_ already names the first dialog; clearing it keeps SetClientWindow from treating that
  // dialog as its own predecessor and hiding it.
  Dialog* first = client_;
  client_ = nullptr;
  SetClientWindow(first);
  if (show) window_->show();
  if (client_) client_->focusFirstTabStop();
}

Dialog* DecoratedFrame::SetClientWindow(Dialog* client) {
  Dialog* previous = client_;
  client_ = client;
  if (!window_) return previous;  // shown when the frame is created
  if (previous && previous->widget()) previous->widget()->hide();
  if (client_) {
    client_->onDestroyed = [this](Dialog& d) { clientDestroyed(d); };
    if (!client_->hasWindow())
      client_->Create(window_, 0, 0);
    else
      client_->widget()->show();
    setWaitCursor(window_, client_->waitCursor());
  }
  window_->redraw();
  return previous;
}

void DecoratedFrame::SetFocus() {
  if (window_) Fl::focus(window_);
}

void DecoratedFrame::clientDestroyed(Dialog& d) {
  d.onDestroyed = nullptr;
  // Replaced dialogs keep their callback, so this test lets one be destroyed without closing the
  // frame.
  if (&d == client_) requestClose();
}

void DecoratedFrame::requestClose() {
  if (holds_ > 0) {
    closePending_ = true;
    return;
  }
  if (client_ && client_->hasWindow() && !client_->CanClose()) return;
  close();
}

// Holds nest: after two holdClose() calls the first release leaves the request waiting and the
// second runs it. Requests made meanwhile collapse into one flag, and the client can still refuse.
void DecoratedFrame::releaseClose() {
  if (holds_ > 0) --holds_;
  if (holds_ == 0 && closePending_) {
    closePending_ = false;
    requestClose();
  }
}

void DecoratedFrame::close() {
  // Hiding keeps the window object, so window_ stays valid until the destructor.
  if (window_) window_->hide();
}

}  // namespace gui
