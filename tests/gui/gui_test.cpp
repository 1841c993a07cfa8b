#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/common_dialogs.h"
#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/frame.h"
#include "gui/pump.h"
#include "gui/widgets.h"

using namespace gui;

namespace {

// Positions and sizes are in dialog units, not pixels. A radio button with kGroup starts a group
// and those after it without the flag join it, giving the groups 30, 31 and 13, 14. Order matters
// too: the edit is the first tab stop, where focus starts.
const ControlRes kControls[] = {
    {kNoId, Kind::Static, "Label\t:", 4, 4, 40, 8, 0},
    {10, Kind::Edit, "", 50, 4, 60, 12, kTabStop},
    {11, Kind::DropList, nullptr, 50, 20, 40, 40, kTabStop},
    {30, Kind::Radio, "a", 4, 40, 20, 10, kGroup | kTabStop},
    {31, Kind::Radio, "b", 4, 50, 20, 10, 0},
    {13, Kind::Radio, "c", 40, 40, 20, 10, kGroup | kTabStop},
    {14, Kind::Radio, "d", 40, 50, 20, 10, 0},
    {40, Kind::CheckBox, "check", 4, 62, 40, 10, kTabStop},
    {1, Kind::DefButton, "OK", 100, 60, 40, 14, kTabStop},
    {2, Kind::Button, "Cancel", 100, 76, 40, 14, kTabStop},
    {5, Kind::Button, "Other", 60, 76, 30, 14, kTabStop},
};
const DialogRes kRes = {100, 150, 94, kControls, std::size(kControls)};

// A dialog that records what reached its response table.
class Probe : public Dialog {
public:
  explicit Probe(Dialog* parent = nullptr) : Dialog(kRes, parent) {}
  std::vector<std::string> log;
  std::function<void()> onSetup;
  // Runs during both Create and Execute, so the list already holds "x" and "y", with "y" selected,
  // when onSetup or the test body looks at it.
  void SetupWindow() override {
    AddString(11, "x");
    AddString(11, "y");
    SetSelIndex(11, 1);
    if (onSetup) onSetup();
  }

protected:
  // True means the notification was dealt with here. False hands it back to the dialog, whose own
  // handling closes it on ids 1 and 2.
  bool dispatch(Notify n, int id) override {
    if (n == Notify::TextChanged && id == 10)
      log.push_back("text:" + GetText(10));
    else if (n == Notify::SelChanged && id == 11)
      log.push_back("sel");
    else if (n == Notify::Clicked && id == 5)
      log.push_back("other");
    else
      return false;
    return true;
  }
};

// Finds a widget by its exact top-left corner in pixels, depth first, and returns null if none
// starts there. A group is compared before its children, so it wins if both share a corner.
Fl_Widget* widgetAt(Dialog& d, int x, int y) {
  Fl_Group* g = d.widget();
  std::function<Fl_Widget*(Fl_Group*)> search = [&](Fl_Group* grp) -> Fl_Widget* {
    for (int i = 0; i < grp->children(); ++i) {
      Fl_Widget* w = grp->child(i);
      if (w->x() == x && w->y() == y) return w;
      if (Fl_Group* sub = w->as_group()) {
        if (Fl_Widget* found = search(sub)) return found;
      }
    }
    return nullptr;
  };
  return search(g);
}

// Real FLTK keyboard events, as the window system would deliver them.
void pressKey(Fl_Window* window, int key) {
  // FLTK keeps only the pointer to the event text, so the buffer has to outlive this call.
  static char empty[1] = {0};
  Fl::e_keysym = key;
  Fl::e_text = empty;
  Fl::e_length = 0;
  Fl::handle(FL_KEYBOARD, window);
}

// Presses a key every 50 ms while the modal loop that follows runs (a slow machine may not have
// shown its window at the first try); stopKeys ends it once the loop has returned.
int pendingKey;
// Re-arms itself whether or not a window was there, so it goes on firing until stopKeys removes
// it.
void repeatKey(void*) {
  if (Fl_Window* w = Fl::first_window()) pressKey(w, pendingKey);
  Fl::repeat_timeout(0.05, repeatKey);
}
void pressLater(int key) {
  pendingKey = key;
  Fl::add_timeout(0.05, repeatKey);
}
void stopKeys() { Fl::remove_timeout(repeatKey); }

}  // namespace

TEST(Dialog, ControlsAreLaidOutFromDialogUnits) {
  Probe d;
  d.Create(nullptr, 0, 0);
  EXPECT_EQ(d.pixelWidth(), 263);   // 150 * 1.75 rounded
  EXPECT_EQ(d.pixelHeight(), 153);  // 94 * 1.625 rounded
  Fl_Widget* edit = widgetAt(d, unitsToPixelsX(50), unitsToPixelsY(4));
  ASSERT_NE(edit, nullptr);
  // 60 units * 1.75 = 105 pixels; the height is 12 * 1.625 = 19.5, rounded to 20.
  EXPECT_EQ(edit->w(), 105);
  EXPECT_EQ(edit->h(), 20);
  EXPECT_NE(dynamic_cast<Fl_Input*>(edit), nullptr);
}

TEST(Dialog, SettingAnEditRaisesTextChangedAndListsKeepTheirModel) {
  Probe d;
  d.Create(nullptr, 0, 0);
  EXPECT_EQ(d.GetSelIndex(11), 1);
  EXPECT_EQ(d.GetString(11, 0), "x");
  d.SetSelIndex(11, 7);  // beyond the list: nothing selected
  EXPECT_EQ(d.GetSelIndex(11), -1);
  // Emptied so that the size check below counts only what SetText raises.
  d.log.clear();
  d.SetText(10, "/Music/Song.MID");
  EXPECT_EQ(d.GetText(10), "/Music/Song.MID");  // case kept
  ASSERT_EQ(d.log.size(), 1u);
  EXPECT_EQ(d.log[0], "text:/Music/Song.MID");
  // Typing reaches the same handler through the widget.
  auto* in = static_cast<Fl_Input*>(widgetAt(d, unitsToPixelsX(50), unitsToPixelsY(4)));
  // Setting an Fl_Input's value from code does not run its callback, so the next line calls it as
  // typing would.
  in->value("typed");
  in->do_callback();
  EXPECT_EQ(d.log.back(), "text:typed");
  EXPECT_EQ(d.GetText(10), "typed");
  // Statics and check boxes carry no notification of their own to the table.
  d.Check(40, true);
  EXPECT_EQ(d.IsChecked(40), 1);
  EXPECT_EQ(d.GetText(kNoId), "");
}

TEST(Dialog, EachRadioGroupIsExclusiveOnItsOwn) {
  Probe d;
  d.Create(nullptr, 0, 0);
  d.Check(30, true);
  d.Check(13, true);
  auto* b = static_cast<Fl_Button*>(widgetAt(d, unitsToPixelsX(4), unitsToPixelsY(50)));
  // setonly changes only the button widgets; the callback after it is what lets the dialog learn
  // of the choice.
  b->setonly();  // the user picks "b"
  b->do_callback();
  EXPECT_EQ(d.IsChecked(31), 1);
  EXPECT_EQ(d.IsChecked(30), 0);
  EXPECT_EQ(d.IsChecked(13), 1);  // the other group is untouched
}

TEST(Dialog, ResponseTableFirstThenOneAndTwoClose) {
  Probe d;
  d.Create(nullptr, 0, 0);
  d.notify(Notify::Clicked, 5);
  EXPECT_EQ(d.log.back(), "other");
  EXPECT_TRUE(d.hasWindow());
  // dispatch returns false for id 1, so the dialog closes itself and keeps the id as its result.
  d.notify(Notify::Clicked, 1);
  EXPECT_FALSE(d.hasWindow());
  EXPECT_EQ(d.result(), 1);
  // The controls keep their state after the window is gone.
  EXPECT_EQ(d.GetString(11, 1), "y");
}

TEST(Dialog, ExecuteEnterPressesTheDefaultButtonEscapeSendsTwo) {
  for (auto [key, expected] : {std::pair{FL_Enter, 1}, std::pair{FL_Escape, 2}}) {
    Probe d;
    pressLater(key);
    EXPECT_EQ(d.Execute(), expected);
    stopKeys();
    EXPECT_FALSE(d.hasWindow());
    // Lets FLTK work off what the closed window left pending before the next round opens a dialog.
    Fl::check();
  }
}

TEST(Dialog, EnterInAnEditStillPressesTheDefaultButton) {
  Probe d;
  d.onSetup = [&] { d.SetText(10, "abc"); };
  pressLater(FL_Enter);
  EXPECT_EQ(d.Execute(), 1);  // focus starts in the edit, the first tab stop
  stopKeys();
}

TEST(Dialog, ExecuteOverAParentTakesItsPlaceAndGivesItBack) {
  Probe parent;
  parent.Create(nullptr, 0, 0);
  parent.ownWindow()->show();
  Fl_Widget* parentGroup = parent.widget();
  Probe child(&parent);
  // The key is armed only once the child holds the parent's place, so that however slow the
  // machine, no Escape can reach the parent first.
  child.onSetup = [&] {
    EXPECT_EQ(child.widget()->window(), parent.ownWindow());
    EXPECT_FALSE(parentGroup->visible());
    pressLater(FL_Escape);
  };
  EXPECT_EQ(child.Execute(), 2);
  stopKeys();
  EXPECT_TRUE(parentGroup->visible());
  EXPECT_TRUE(parentGroup->active());
  EXPECT_EQ(parent.log.size(), 0u);  // the child's Escape did not reach the parent
}

namespace {

// Answers at once with fixed values and notes each question in order. The dialog's entry includes
// its first list string, which is there only if SetupWindow ran before execute was called.
class Scripted : public Responder {
public:
  std::vector<std::string> seen;
  int messageBox(Dialog*, const std::string& text, const std::string& caption) override {
    seen.push_back(caption + "|" + text);
    return 1;
  }
  bool fileDialog(Dialog*, FileDialogRequest& req) override {
    seen.push_back(req.title + "|" + req.dir + "|" + req.file);
    // The return value says only that a file was picked; the path itself travels back in the
    // request.
    req.chosen = "/chosen/file.mid";
    return true;
  }
  int execute(Dialog& d) override {
    seen.push_back("execute:" + d.GetString(11, 0));
    return 2;
  }
  void help(Dialog*, const HelpBook& book, int context) override {
    seen.push_back("help:" + book.title + ":" + std::to_string(context));
  }
};

}  // namespace

TEST(Responder, AnswersEveryQuestionInPlaceOfAPerson) {
  Scripted s;
  setResponder(&s);
  EXPECT_EQ(messageBox(nullptr, "text", "Caption"), 1);
  FileDialogRequest req{FileDialogKind::Open, "Title", "A (*.a)|*.a|", "/dir/", "f.a", true, ""};
  EXPECT_TRUE(runFileDialog(nullptr, req));
  EXPECT_EQ(req.chosen, "/chosen/file.mid");
  Probe d;
  EXPECT_EQ(d.Execute(), 2);  // set up before the responder sees it
  showHelp(nullptr, HelpBook{"Book", "<p>x</p>", {}}, 10000);
  // The responder is global and points to a local object, so it is removed before that object goes
  // away.
  setResponder(nullptr);
  std::vector<std::string> expected = {"Caption|text", "Title|/dir/|f.a", "execute:x",
                                       "help:Book:10000"};
  EXPECT_EQ(s.seen, expected);
}

TEST(FileDialog, FilterPairsBecomeChooserEntries) {
  EXPECT_EQ(chooserFilter("MIDI files (*.mid)|*.mid|"), "MIDI files (*.mid)");
  // The filter is a run of label and pattern pairs, each part ended by "|". The pattern is added
  // in brackets unless the label already shows it, and a tab separates the entries.
  EXPECT_EQ(chooserFilter("XI|*.xi|All|*|"), "XI (*.xi)\tAll (*)");
  EXPECT_EQ(chooserFilter(""), "");
}

namespace {

// Inverts the left half of itself.
class HalfInverter : public Gadget {
public:
  // Takes the full width the bar can give, so in a 200 pixel frame the inverted part ends near x =
  // 100.
  HalfInverter() : Gadget(0, Border::Flat) { setWideAsPossible(true); }
  void Paint(PaintContext& dc) override { dc.invertRect(0, 0, dc.width() / 2, dc.height()); }
};

const ControlRes kClient[] = {{1, Kind::DefButton, "Go", 4, 4, 40, 14, kTabStop}};
const DialogRes kClientRes = {200, 100, 60, kClient, 1};

class Client : public Dialog {
public:
  Client() : Dialog(kClientRes) {}
  int closeQueries = 0;
  // Agrees to every close and counts the questions, so a test can tell a close that asked from one
  // that did not.
  bool CanClose() override {
    ++closeQueries;
    return true;
  }
};

}  // namespace

TEST(Frame, SwapsClientsAndClosesWithItsClient) {
  auto* main = new Client;
  DecoratedFrame frame("Frame", main, 200, 130);
  auto bar = std::make_unique<StatusBar>(FL_HELVETICA_BOLD, 10);
  bar->insert(std::make_unique<HalfInverter>());
  frame.insertStatusBar(std::move(bar));
  frame.Create();
  EXPECT_EQ(frame.statusBar()->height(), 23);
  EXPECT_TRUE(main->hasWindow());
  Client other;
  // Returns the client it replaces, which is only hidden: it keeps its window and can be put back,
  // as happens below.
  EXPECT_EQ(frame.SetClientWindow(&other), main);
  EXPECT_TRUE(main->hasWindow());
  EXPECT_FALSE(main->widget()->visible());
  EXPECT_EQ(frame.SetClientWindow(main), &other);
  other.Destroy(2);  // not the client: the frame stays
  EXPECT_TRUE(frame.shown());
  // A close request while held waits for the release, and asks the client once.
  frame.holdClose();
  frame.requestClose();
  EXPECT_TRUE(frame.shown());
  EXPECT_EQ(main->closeQueries, 0);
  frame.releaseClose();
  EXPECT_EQ(main->closeQueries, 1);
  EXPECT_FALSE(frame.shown());
}

TEST(Frame, DestroyingTheClientClosesTheFrameWithoutAQuery) {
  auto* main = new Client;
  DecoratedFrame frame("Frame", main, 200, 110);
  frame.Create();
  // Here the client goes first and takes the frame with it, so there is nobody left to ask and
  // CanClose stays uncalled.
  main->Destroy(2);
  EXPECT_FALSE(frame.shown());
  EXPECT_EQ(main->closeQueries, 0);
}

TEST(Frame, GadgetInversionFlipsThePixelsItCovers) {
  auto* main = new Client;
  DecoratedFrame frame("Frame", main, 200, 130);
  auto bar = std::make_unique<StatusBar>(FL_HELVETICA_BOLD, 10);
  bar->insert(std::make_unique<HalfInverter>());
  frame.insertStatusBar(std::move(bar));
  frame.Create();
  uchar r, g, b;
  Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
  // Row 120 of 130, inside the status bar at the bottom, which the swap test measures as 23 pixels
  // high with the same font.
  const int y = 130 - 10;
  std::unique_ptr<uchar[]> pixels;
  // The image is a single row of three bytes per pixel, so this gives the red value: x = 150 reads
  // byte 450.
  auto at = [&](int x) { return pixels[static_cast<std::size_t>(3 * x)]; };
  // Until the window is mapped and drawn, the read gives black.
  for (int tries = 0; tries < 100; ++tries) {
    Fl::wait(0.03);
    frame.statusBar()->repaint();
    // fl_read_image reads from the current window, so the frame's window is made current before
    // each try. It allocates the buffer with new[], which the array unique_ptr frees on the next
    // reset.
    frame.window()->make_current();
    pixels.reset(fl_read_image(nullptr, 0, y, 200, 1));
    // x = 150 lies in the half left alone, so background colour there means that drawing has
    // reached the window and x = 40 can be judged.
    if (pixels && at(150) == r) break;
  }
  ASSERT_TRUE(pixels);
  EXPECT_EQ(at(150), r);
  EXPECT_EQ(at(40), 255 - r);
}

namespace {
// The events that the window system has sent and the program not yet handled.
int queuedEvents() {
  XSync(fl_display, False);
  return XEventsQueued(fl_display, QueuedAfterReading);
}

void sendClientMessage(Fl_Window& window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = fl_xid(&window);
  e.xclient.message_type = XInternAtom(fl_display, "TOLVAN_TEST", False);
  e.xclient.format = 32;
  XSendEvent(fl_display, e.xclient.window, False, NoEventMask, &e);
}
}  // namespace

// Each call handles one queued event, and on an empty queue it returns at once instead of
// waiting for one (a call that waited would never come back here).
TEST(Pump, HandlesOneEventACallAndReturnsAtOnceOnAnEmptyQueue) {
  // Off the screen, so that no pointer or key of another window test on the same display
  // reaches it and adds events of its own to the queue.
  Fl_Window window(4000, 4000, 40, 40);
  window.show();
  for (int i = 0; i < 100 && queuedEvents() > 0; ++i) Fl::check();
  ASSERT_EQ(queuedEvents(), 0);
  sendClientMessage(window);
  sendClientMessage(window);
  ASSERT_EQ(queuedEvents(), 2);
  pumpOneEvent();
  EXPECT_EQ(queuedEvents(), 1);
  pumpOneEvent();
  EXPECT_EQ(queuedEvents(), 0);
  for (int i = 0; i < 1000; ++i) pumpOneEvent();
  EXPECT_EQ(queuedEvents(), 0);
}

// The desktop's dpi setting, as Xft.dpi and GDK_SCALE give it.
TEST(Desktop, ScaleFollowsXftDpiAndGdkScale) {
  // The dpi counts as a multiple of 96, so 144 gives 1.5, and the result is kept between 1 and 4:
  // 72 gives 1, 1000 gives 4. When both settings are present the larger scale wins, as in 96 with
  // 2 and 192 with 1. Text that is not a number has no effect, nor does a fractional GDK_SCALE
  // such as 1.5.
  struct Case {
    const char *dpi, *gdk;
    double scale;
  } cases[] = {
      {nullptr, nullptr, 1.0}, {"96", nullptr, 1.0},    {"192", nullptr, 2.0},
      {"144", nullptr, 1.5},   {nullptr, "2", 2.0},     {"96", "2", 2.0},
      {"192", "1", 2.0},       {"72", nullptr, 1.0},    {"abc", "x", 1.0},
      {"", "", 1.0},           {"1000", nullptr, 4.0},  {nullptr, "1.5", 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(scaleFromSettings(c.dpi, c.gdk), c.scale)
        << (c.dpi ? c.dpi : "-") << " " << (c.gdk ? c.gdk : "-");
}
