// The look of our dialogs: a calm grey background, chiselled group boxes and shade lines, plain
// left-aligned static texts, a default button that Enter presses, and picture controls.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

class Fl_Image;
class Fl_Window;

namespace gui {

class Dialog;

// Sets the scheme, colours and fonts every window of the program uses; call once before the
// first window is shown.
void applyLook();

// The pointer over a window: the wait cursor or the ordinary one. Remembered per window, so that
// a dialog that changes it for a while can put it back; forgotten when the window goes.
void setWaitCursor(Fl_Window* window, bool wait);
bool showsWaitCursor(const Fl_Window* window);
void forgetCursor(const Fl_Window* window);

// Bitmap resources: a picture control with id n shows bitmap n + 1000.
// drawnFor: the desktop scale the image was drawn for; a picture control grows it by the rest.
void registerBitmap(int resourceId, const Fl_Image* image, double drawnFor = 1.0);
const Fl_Image* findBitmap(int resourceId);
double bitmapScale(int resourceId);

// A control that shows a text: a static text, where tabs expand to stops of eight average
// characters, long lines wrap at blanks and nothing is drawn outside the control; or a group
// box, a chiselled frame with the text as its caption cut into the top edge.
class StaticText : public Fl_Widget {
public:
  enum class Look { Text, GroupBox };
  StaticText(int x, int y, int w, int h, Look look = Look::Text);
  void text(const std::string& t);
  void draw() override;
  // The lines that a static text shows whole, as drawn (tabs kept): what a reader of the screen
  // sees; a group box's caption as drawn.
  std::vector<std::string> shownLines() const;

private:
  void drawLines();
  void drawFrame();
  int captionRoom() const;  // the width a group box's caption may take

  Look look_;
  std::string text_;
};

// A chiselled line, vertical when taller than wide.
class ShadeLine : public Fl_Widget {
public:
  ShadeLine(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void draw() override;
};

// A push button of a dialog. Enter presses the focused push button; while no push button has
// the focus, the dialog's default button. The one Enter presses wears the dark outline.
class PushButton : public Fl_Button {
public:
  PushButton(int x, int y, int w, int h, Dialog& dialog);
  int handle(int event) override;
  void draw() override;

private:
  Dialog& dialog_;
};

// The one button of a message box: Enter and keypad Enter press it.
class DefaultButton : public Fl_Button {
public:
  DefaultButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  int handle(int event) override;
  void draw() override;
};

// Shows a registered bitmap, centred.
class PictureBox : public Fl_Widget {
public:
  PictureBox(int x, int y, int w, int h, int bitmapId) : Fl_Widget(x, y, w, h), bitmap_(bitmapId) {}
  void draw() override;

private:
  int bitmap_;
  const Fl_Image* scaledFrom_ = nullptr;
  std::unique_ptr<Fl_Image> scaledCopy_;
};

// The dialog's own area: grey background; Escape sends command 2 to the dialog, and the keys that
// the focused control leaves go to the dialog keyboard.
class DialogGroup : public Fl_Group {
public:
  DialogGroup(int x, int y, int w, int h, Dialog& dialog);
  int handle(int event) override;

private:
  Dialog& dialog_;
};

}  // namespace gui
