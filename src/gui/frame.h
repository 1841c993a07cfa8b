// The decorated frame: a fixed-size main window whose client dialog can be swapped at run time,
// with a status bar of gadgets along its bottom edge.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Fl_Double_Window;
class Fl_RGB_Image;
class Fl_Window;

namespace gui {

class Dialog;
class StatusBar;

// What a gadget may draw with: coordinates relative to the gadget's top-left corner.
class PaintContext {
public:
  PaintContext(int x, int y, int w, int h, int font, int size);
  int width() const { return w_; }
  int height() const { return h_; }
  int fontHeight() const;  // height of the current font
  // Text centred horizontally on x, its top at y.
  void textCentred(int x, int y, const char* text);
  // Inverts the colours of the rectangle from (x0, y0) to (x1, y1), ends excluded.
  void invertRect(int x0, int y0, int x1, int y1);

private:
  int x_, y_, w_, h_;
  int font_, size_;
};

// One field of a status bar.
class Gadget {
public:
  enum class Border { Flat, Recessed };
  Gadget(int id, Border border) : id_(id), border_(border) {}
  virtual ~Gadget() = default;
  Gadget(const Gadget&) = delete;
  Gadget& operator=(const Gadget&) = delete;

  virtual void Paint(PaintContext& dc) = 0;
  // Marks the gadget for repainting and repaints it at once.
  void repaintNow();

  int id() const { return id_; }
  Border border() const { return border_; }
  void setSize(int w, int h) {
    w_ = w;
    h_ = h;
  }
  int width() const { return w_; }
  int height() const { return h_; }
  // Takes all the width the other gadgets leave.
  void setWideAsPossible(bool on) { wide_ = on; }
  bool wideAsPossible() const { return wide_; }

private:
  friend class StatusBar;
  int id_;
  Border border_;
  int w_ = 100, h_ = 20;
  bool wide_ = false;
  StatusBar* bar_ = nullptr;
};

// A horizontal row of gadgets in the given font; owns its gadgets.
class StatusBar {
public:
  StatusBar(int font, int size);
  ~StatusBar();
  void insert(std::unique_ptr<Gadget> gadget);
  int height() const;
  void repaint();  // draws the bar at once
  // Internal: lays out and draws the gadgets in the bar's rectangle.
  void draw(int x, int y, int w, int h);
  void attach(Fl_Window* window, int x, int y, int w, int h);

private:
  int font_, size_;
  std::vector<std::unique_ptr<Gadget>> gadgets_;
  class Widget;
  Widget* widget_ = nullptr;
};

class DecoratedFrame {
public:
  // A frame of w x h pixels; it owns the client dialog and the status bar.
  DecoratedFrame(const std::string& title, Dialog* client, int w, int h);
  ~DecoratedFrame();
  DecoratedFrame(const DecoratedFrame&) = delete;
  DecoratedFrame& operator=(const DecoratedFrame&) = delete;

  void setIcon(const Fl_RGB_Image* icon);
  void insertStatusBar(std::unique_ptr<StatusBar> bar);  // along the bottom edge
  // Creates the windows and shows the frame (hidden when show is false).
  void Create(bool show = true);
  // Makes the dialog the client (creating its window when it has none) in place of the present
  // one, lays the frame out again and returns the previous client, whose window is kept.
  Dialog* SetClientWindow(Dialog* client);
  Dialog* client() const { return client_; }
  Fl_Window* window() const;
  StatusBar* statusBar() const { return bar_.get(); }
  bool shown() const;

  // The close box and the desktop ask the frame to close: the client's close query runs (while
  // it has a window), then the frame closes. While held, a request waits for the release.
  void requestClose();
  void holdClose() { ++holds_; }
  void releaseClose();
  // Closes without asking.
  void close();
  void SetFocus();

private:
  void clientDestroyed(Dialog& d);
  std::string title_;
  Dialog* client_;
  Dialog* owned_;  // the client given at construction, deleted with the frame
  int w_, h_;
  const Fl_RGB_Image* icon_ = nullptr;
  std::unique_ptr<StatusBar> bar_;
  Fl_Double_Window* window_ = nullptr;
  int holds_ = 0;
  bool closePending_ = false;
};

}  // namespace gui
