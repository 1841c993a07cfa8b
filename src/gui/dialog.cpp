/*
 * Keeps the state of a dialog's controls apart from the FLTK widgets that show it. The constructor
 * fills the states from the resource, Create builds widgets from them and Destroy takes the
 * widgets away again, so texts, checks and selections can be read and set with or without a
 * window. A user's change runs from the widget's callback through widgetChanged, which updates the
 * state, to notify and dispatch; the setters write the state first and then the widget. Execute
 * runs the dialog modally, inside the parent's window, in a window of its own or through the
 * installed responder, and returns the code given to Destroy.
 */
#include "gui/dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "gui/common_dialogs.h"
#include "gui/desktop.h"
#include "gui/list_popup.h"
#include "gui/widgets.h"

namespace gui {

namespace {

// A drop-down list whose entries come from the control's own list of texts. Alt+Down and F4
// open it, as in any dialog; Space is left to check boxes and buttons.
class DropList : public Fl_Choice {
public:
  DropList(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::focus() == this) {
      int key = Fl::event_key();
      bool alt = Fl::event_state(FL_ALT) != 0;
      // F4 counts only without Alt, so Alt+F4 is not taken as a wish to open the list.
      if ((key == FL_Down && alt) || (key == FL_F + 4 && !alt)) {
        open();
        return 1;
      }
      // Fl_Choice would open its own menu on Space; returning 0 here passes the key on unused.
      if (key == ' ') return 0;
    }
    // The left press is handled here so that Fl_Choice does not put up its own menu in place of
    // popupList. The focus moves first, as a press on a control is expected to do.
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
      if (Fl::visible_focus()) Fl::focus(this);
      open();
      return 1;
    }
    return Fl_Choice::handle(event);
  }
  // The closed list: the arrows grown with the desktop's scale like the rest of the dialog (FLTK
  // draws them in pixels of 96 dpi), and the first column of the current entry.
  void draw() override {
    const double s = displayScale();
    // Rounds to the nearest pixel: at scale 1.5, S(13) is 19.5 + 0.5, cut to 20.
    auto S = [s](int v) { return static_cast<int>(v * s + 0.5); };
    const Fl_Boxtype btype = FL_UP_BOX;
    const int dx = Fl::box_dx(btype), dy = Fl::box_dy(btype);
    draw_box(btype, color());
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    // The arrows start 13 units inside the right frame and the dividing line lies 7 further left.
    // These 20 units are what ww gives up below, so the text ends at the line; change them
    // together.
    const int x1 = x() + w() - S(13) - dx, y1 = y() + h() / 2;
    fl_polygon(x1, y1 - S(2), x1 + S(3), y1 - S(5), x1 + S(6), y1 - S(2));
    fl_polygon(x1, y1 + S(2), x1 + S(3), y1 + S(5), x1 + S(6), y1 + S(2));
    fl_color(fl_darker(color()));
    fl_yxline(x1 - S(7), y1 - S(8), y1 + S(8));
    fl_color(fl_lighter(color()));
    fl_yxline(x1 - S(7) + 1, y1 - S(8), y1 + S(8));
    const int xx = x() + dx, yy = y() + dy + 1, ww = w() - S(20) - 2 * dx, hh = h() - 2 * dy - 2;
    if (const Fl_Menu_Item* m = mvalue(); m && m->text) {
      std::string shown(m->text);
      // Without a tab find gives npos, the largest size, and min keeps the whole text; "Piano\t1"
      // is cut to "Piano".
      shown.resize(std::min(shown.size(), shown.find('\t')));
      fl_push_clip(xx, yy, ww, hh);
      fl_font(textfont(), textsize());
      fl_color(active_r() ? textcolor() : fl_inactive(textcolor()));
      fl_draw(shown.c_str(), xx + S(3), yy, ww > S(6) ? ww - S(6) : 0, hh, FL_ALIGN_LEFT);
      fl_pop_clip();
    }
    if (Fl::focus() == this) draw_focus(box(), xx, yy, ww, hh);
    draw_label();
  }
  // The list opens below the control, bounded to what the screen holds, the current entry
  // marked; a pick reports the change.
  void open() {
    // An empty list consists of the terminating item alone, whose text is null, so nothing opens.
    if (!menu() || !menu()->text) return;
    std::vector<std::string> entries;
    for (const Fl_Menu_Item* m = menu(); m->text; ++m) entries.emplace_back(m->text);
    int index = popupList(*this, entries, value());
    redraw();
    // A negative index means no pick, and picking the current entry again is no change: neither
    // runs the callback.
    if (index >= 0 && index != value()) picked(&menu()[index]);
  }
  // The menu items point at the characters of texts and do not copy them. The strings must
  // therefore outlive the menu, and after any change to the list this has to be called again
  // before the menu is used, as syncList does.
  void setItems(const std::vector<std::string>& texts, int selection) {
    // One item more than there are texts: the last stays zeroed, and its null text ends the menu
    // for FLTK and for the loop in open.
    menu_.assign(texts.size() + 1, Fl_Menu_Item{});
    for (std::size_t i = 0; i < texts.size(); ++i) {
      menu_[i].text = texts[i].c_str();
      menu_[i].labelsize_ = static_cast<Fl_Fontsize>(dialogFontSize());
    }
    menu(menu_.data());
    if (selection >= 0 && selection < static_cast<int>(texts.size())) value(selection);
    redraw();
  }

private:
  std::vector<Fl_Menu_Item> menu_;
};

// An edit that does not scroll: a key or a paste whose text would pass the visible width is
// refused, so the whole text always shows.
class FittingInput : public Fl_Input {
public:
  FittingInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
  int handle(int event) override {
    if ((event == FL_KEYBOARD || event == FL_PASTE) && !fits(event)) {
      fl_beep();
      // The refused key counts as used, so FLTK does not offer it to other widgets.
      return 1;
    }
    return Fl_Input::handle(event);
  }

private:
  // Builds the text as it would be after the event and measures that. With "bc" selected in
  // "abcd", typing x measures "axd", so replacing a selection can fit where adding would not.
  bool fits(int event) const {
    const char* t = Fl::event_text();
    int n = Fl::event_length();
    if (!t || n <= 0) return true;
    // Looks at the first byte only: control characters and DEL are not typed text, while the bytes
    // that begin a multi-byte UTF-8 character lie above 0x7F and are.
    bool typed = static_cast<unsigned char>(t[0]) >= 0x20 && t[0] != 0x7F &&
                 !Fl::event_state(FL_CTRL | FL_ALT | FL_META);
    if (event == FL_KEYBOARD && !typed) return true;  // editing and navigation keys
    std::string text = value();
    // The mark may lie on either side of the cursor. Both are byte offsets, as replace needs, and
    // are equal when nothing is selected, which makes it a plain insertion.
    int from = std::min(position(), mark()), to = std::max(position(), mark());
    text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), t,
                 static_cast<std::size_t>(n));
    fl_font(textfont(), textsize());
    return fl_width(text.c_str()) <= w() - Fl::box_dw(box()) - 4;
  }
};

// An edit for a path: away from the focus it shows the end of the path (the file name), and the
// whole path is its tooltip.
class PathInput : public Fl_Input {
public:
  PathInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
  int handle(int event) override {
    int used = Fl_Input::handle(event);
    if (event == FL_UNFOCUS) showEnd();
    return used;
  }
  void showEnd() {
    copy_tooltip(value());
    // While the user is in the field the cursor stays put; moving it to the end would scroll the
    // text under their hands.
    if (Fl::focus() != this) position(size());
  }
};

// The container of one group of radio buttons: it keeps the group exclusive and leaves the keys
// to the dialog keyboard.
class RadioGroup : public Fl_Group {
public:
  RadioGroup(int x, int y, int w, int h) : Fl_Group(x, y, w, h) { box(FL_NO_BOX); }
  int handle(int event) override { return event == FL_KEYBOARD ? 0 : Fl_Group::handle(event); }
};

// A list box keeps Enter and Tab for the dialog, and shows its lines without a gap between them,
// so that more of them fit. The arrows, Home, End, Page Up and Page Down move its selection and
// scroll it.
class ListBoxWidget : public Fl_Hold_Browser {
public:
  ListBoxWidget(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter ||
                                 Fl::event_key() == FL_Tab))
      return 0;
    if (event == FL_KEYBOARD && size() > 0) {
      // A page is one line less than fits, so one line stays in view as a guide: with h() 104 and
      // lines of 14, 100 / 14 gives 7 and the page is 6. The outer max keeps the keys moving in a
      // very low box, the inner one prevents a division by zero.
      int page = std::max(1, (h() - 4) / std::max(1, item_height(nullptr)) - 1);
      switch (Fl::event_key()) {
        case FL_Home: return moveTo(1);
        case FL_End: return moveTo(size());
        case FL_Page_Up: return moveTo(std::max(1, value() - page));
        case FL_Page_Down: return moveTo(std::min(size(), value() + page));
        case FL_Up: return moveTo(std::max(1, value() - 1));
        case FL_Down: return moveTo(std::min(size(), std::max(1, value() + 1)));
        default: break;
      }
    }
    return Fl_Hold_Browser::handle(event);
  }

protected:
  // The item is ignored because all lines share one font, which is also why handle may pass null.
  int item_height(void*) const override {
    fl_font(textfont(), textsize());
    return fl_height();
  }

private:
  // Runs the callback only when the selection really moves, so End on the last line reports
  // nothing but still scrolls that line into view.
  int moveTo(int line) {
    if (line != value()) {
      value(line);
      do_callback();
    }
    make_visible(line);
    return 1;
  }
  void make_visible(int line) {
    // Scrolls no further than needed: a line above the view becomes the top one, a line below it
    // the bottom one.
    if (!displayed(line)) line <= topline() ? topline(line) : bottomline(line);
  }
};

int px(int units) { return unitsToPixelsX(units); }
int py(int units) { return unitsToPixelsY(units); }

// An edit shows its new text from the start; a path edit shows its end.
void showText(Fl_Input* in, const std::string& text) {
  in->value(text.c_str());
  in->position(0);
  if (auto* path = dynamic_cast<PathInput*>(in)) path->showEnd();
}

// Drop-down lists show their closed height; the resource's height includes the opened list.
int dropListHeight(const ControlRes& r) { return std::min(py(r.h), py(12) + 1); }

}  // namespace

// Builds no widgets. The states point into the resource's control table, so that table must
// outlive the dialog.
Dialog::Dialog(const DialogRes& res, Dialog* parent) : res_(res), parent_(parent) {
  // Sized once and for all: the widgets' callbacks hold pointers to these elements, which would
  // dangle if the vector grew while widgets exist.
  controls_.resize(res.count);
  int groupStart = -1;
  for (std::size_t i = 0; i < res.count; ++i) {
    ControlState& c = controls_[i];
    c.res = &res.controls[i];
    if (c.res->kind == Kind::Static || c.res->kind == Kind::GroupBox || c.res->kind == Kind::Edit ||
        c.res->kind == Kind::Button || c.res->kind == Kind::DefButton ||
        c.res->kind == Kind::CheckBox || c.res->kind == Kind::Radio)
      c.text = c.res->text ? c.res->text : "";
    if (c.res->kind == Kind::Radio) {
      // A radio button joins the group of the radio directly before it unless it carries kGroup. A
      // group is named by the index of its first button: radios at 3, 4 and 5, with kGroup on 5,
      // get 3, 3 and 5.
      bool continues = i > 0 && res.controls[i - 1].kind == Kind::Radio && !(c.res->style & kGroup);
      if (!continues) groupStart = static_cast<int>(i);
      c.radioGroup = groupStart;
    }
  }
}

Dialog::~Dialog() {
  // Still showing counts as cancelled. onDestroyed is called from here too, when the parts of any
  // derived class are already gone.
  if (hasWindow()) Destroy(2);
}

int Dialog::pixelWidth() const { return px(res_.w); }
int Dialog::pixelHeight() const { return py(res_.h); }

ControlState* Dialog::find(int id) {
  // The first control with the id wins; controls with kNoId cannot be looked up.
  for (ControlState& c : controls_)
    if (c.res->id == id && id != kNoId) return &c;
  return nullptr;
}

const ControlState* Dialog::find(int id) const { return const_cast<Dialog*>(this)->find(id); }

void Dialog::Create(Fl_Group* into, int x, int y) {
  if (hasWindow()) return;
  // Fonts are measured while the widgets are built, which needs an open display.
  fl_open_display();
  Fl_Group* saved = Fl_Group::current();
  // FLTK adds new widgets to the current group. Clearing it keeps the window and the dialog's
  // group out of whatever the caller was building, and the saved one is put back afterwards.
  Fl_Group::current(nullptr);
  if (!into) {
    ownWindow_ = new Fl_Double_Window(pixelWidth(), pixelHeight(), title_.c_str());
    ownWindow_->end();
    into = ownWindow_;
    x = y = 0;
  }
  group_ = new DialogGroup(x, y, pixelWidth(), pixelHeight(), *this);
  buildWidgets();
  group_->end();
  into->add(group_);
  Fl_Group::current(saved);
  group_->redraw();
  // Comes last, when the widgets exist, so that what is set here reaches both state and widget.
  SetupWindow();
}

void Dialog::buildWidgets() {
  Fl_Group* radioGroup = nullptr;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    ControlState& c = controls_[i];
    // A radio whose own index is its group's number is the first of the group and opens the
    // container. Until end() the container is FLTK's current group, so the radios built next
    // become its children.
    if (c.res->kind == Kind::Radio && c.radioGroup == static_cast<int>(i)) {
      if (radioGroup) radioGroup->end();
      // Each group of radio buttons gets a transparent group of its own, so that groups do not
      // clear each other.
      int x0 = 1 << 20, y0 = 1 << 20, x1 = 0, y1 = 0;
      // Finds the smallest rectangle around all buttons of the group. FLTK passes mouse events to
      // a group only inside its bounds, so a button sticking out could not be clicked there.
      for (std::size_t k = i; k < controls_.size() && controls_[k].radioGroup == c.radioGroup;
           ++k) {
        const ControlRes& r = *controls_[k].res;
        x0 = std::min(x0, px(r.x));
        y0 = std::min(y0, py(r.y));
        x1 = std::max(x1, px(r.x + r.w));
        y1 = std::max(y1, py(r.y + r.h));
      }
      radioGroup = new RadioGroup(group_->x() + x0, group_->y() + y0, x1 - x0, y1 - y0);
    } else if (c.res->kind != Kind::Radio && radioGroup) {
      radioGroup->end();
      radioGroup = nullptr;
    }
    c.widget = buildWidget(c);
  }
  if (radioGroup) radioGroup->end();
}

// The FLTK widget of one control kind, at its place in pixels, showing the control's state.
Fl_Widget* Dialog::createWidget(const ControlState& c, int x, int y, int w, int h) {
  const ControlRes& r = *c.res;
  Fl_Widget* widget = nullptr;
  switch (r.kind) {
    case Kind::Static:
    case Kind::GroupBox: {
      auto* s = new StaticText(x, y, w, h,
                               r.kind == Kind::GroupBox ? StaticText::Look::GroupBox
                                                        : StaticText::Look::Text);
      s->text(c.text);
      widget = s;
      break;
    }
    case Kind::ShadeLine:
      widget = new ShadeLine(x, y, std::max(w, 2), std::max(h, 2));
      break;
    case Kind::CheckBox:
    case Kind::Radio: {
      Fl_Button* b = r.kind == Kind::Radio
                         ? static_cast<Fl_Button*>(new Fl_Round_Button(x, y, w, h))
                         : new Fl_Check_Button(x, y, w, h);
      // FLTK turns off the other radio buttons of the same parent when one is pressed, hence the
      // container for each group.
      if (r.kind == Kind::Radio) b->type(FL_RADIO_BUTTON);
      b->copy_label(c.text.c_str());
      b->value(c.check);
      widget = b;
      break;
    }
    case Kind::Edit: {
      // With kAutoScroll the text may be longer than the field and scrolls; without it, what does
      // not fit is refused.
      Fl_Input* in = (r.style & kAutoScroll) ? static_cast<Fl_Input*>(new PathInput(x, y, w, h))
                                             : new FittingInput(x, y, w, h);
      // Calls back on each change, so the state follows every keystroke and not only the loss of
      // focus.
      in->when(FL_WHEN_CHANGED);
      in->textsize(dialogFontSize());
      showText(in, c.text);
      widget = in;
      break;
    }
    case Kind::Button:
    case Kind::DefButton: {
      auto* b = new PushButton(x, y, w, h, *this);  // the default one is known by its kind
      b->copy_label(c.text.c_str());
      widget = b;
      break;
    }
    case Kind::DropList: {
      auto* d = new DropList(x, y, w, dropListHeight(r));
      d->textsize(dialogFontSize());
      d->setItems(c.items, c.selection);
      widget = d;
      break;
    }
    case Kind::ListBox: {
      // Like any list box, it shows whole lines only.
      fl_font(FL_HELVETICA, dialogFontSize());
      int line = fl_height();
      // Rounds the height down to whole lines plus 4 pixels, but never below one line: h 100 with
      // lines of 14 gives 96 / 14 = 6 lines, so 84 + 4 = 88.
      auto* b = new ListBoxWidget(x, y, w, std::max(line + 4, (h - 4) / line * line + 4));
      // A browser reads '@' at the start of a line as a formatting code; with another format
      // character such texts show as they are.
      b->format_char('\x01');
      b->textsize(dialogFontSize());
      widget = b;
      break;
    }
    case Kind::Bitmap:
      widget = new PictureBox(x, y, w, h, r.id + 1000);
      break;
  }
  return widget;
}

Fl_Widget* Dialog::buildWidget(ControlState& c) {
  const ControlRes& r = *c.res;
  Fl_Widget* widget = createWidget(c, group_->x() + px(r.x), group_->y() + py(r.y), px(r.w),
                                   py(r.h));
  widget->labelsize(dialogFontSize());
  // Every control but texts, frames and pictures can have the focus; the dialog keyboard decides
  // which ones Tab reaches.
  if (r.kind == Kind::Bitmap) widget->clear_visible_focus();
  c.owner = this;
  widget->callback(
      [](Fl_Widget*, void* data) {
        auto* state = static_cast<ControlState*>(data);
        state->owner->widgetChanged(*state);
      },
      &c);
  c.widget = widget;
  // Only possible once c.widget is set, since syncList does nothing without a widget. A drop-down
  // list already got its entries in createWidget.
  if (r.kind == Kind::ListBox) syncList(c);
  return widget;
}

// A user's change to a control: the state follows the widget, then the dialog is told.
void Dialog::widgetChanged(ControlState& c) {
  int id = c.res->id;
  switch (c.res->kind) {
    case Kind::Edit:
      c.text = static_cast<Fl_Input*>(c.widget)->value();
      notify(Notify::TextChanged, id);
      break;
    case Kind::CheckBox:
      c.check = static_cast<Fl_Button*>(c.widget)->value();
      notify(Notify::Clicked, id);
      break;
    case Kind::Radio:
      // Pressing one radio has also turned another off, so the whole group is read back before the
      // dialog is told.
      for (ControlState& other : controls_)
        if (other.radioGroup == c.radioGroup && other.widget)
          other.check = static_cast<Fl_Button*>(other.widget)->value();
      notify(Notify::Clicked, id);
      break;
    case Kind::Button:
    case Kind::DefButton:
      notify(Notify::Clicked, id);
      break;
    case Kind::DropList:
      c.selection = static_cast<Fl_Choice*>(c.widget)->value();
      notify(Notify::SelChanged, id);
      break;
    case Kind::ListBox:
      // Lines count from 1 and 0 means none, so this gives an index from 0, or -1 without a
      // selection.
      c.selection = static_cast<Fl_Hold_Browser*>(c.widget)->value() - 1;
      notify(Notify::SelChanged, id);
      break;
    default:
      break;
  }
}

// The dialog's own handler comes first. Only a click it leaves unhandled on id 1 or 2 closes the
// dialog, with that id as the result; a handler that returns true for 1 keeps the dialog open
// unless it calls Destroy itself.
void Dialog::notify(Notify n, int id) {
  if (dispatch(n, id)) return;
  if (n == Notify::Clicked && (id == 1 || id == 2)) Destroy(id);
}

// A second call does nothing, so the first code stands.
void Dialog::Destroy(int code) {
  if (!hasWindow()) return;
  result_ = code;
  Fl_Group* g = group_;
  // The pointers are cleared before anything is torn down, so code that runs meanwhile finds a
  // dialog without widgets and works on the states alone.
  group_ = nullptr;
  for (ControlState& c : controls_) c.widget = nullptr;
  // Has to come before the removal, after which the group no longer knows its window. The host
  // then repaints the area the dialog covered.
  if (Fl_Window* host = g->window()) host->damage(FL_DAMAGE_ALL, g->x(), g->y(), g->w(), g->h());
  if (g->parent()) g->parent()->remove(g);
  // Destroy often runs inside the callback of one of these widgets, so FLTK is asked to delete
  // them later, from its event loop, and not while they are still in use.
  Fl::delete_widget(g);
  if (ownWindow_) {
    ownWindow_->hide();
    Fl::delete_widget(ownWindow_);
    ownWindow_ = nullptr;
  }
  // Called with the result set and the widgets gone; the texts and selections can still be read.
  if (onDestroyed) onDestroyed(*this);
}

std::string Dialog::GetText(int id) const {
  const ControlState* c = find(id);
  return c ? c->text : std::string();
}

void Dialog::SetText(int id, std::string_view text) {
  ControlState* c = find(id);
  if (!c) return;
  c->text = std::string(text);
  if (c->widget) {
    switch (c->res->kind) {
      case Kind::Edit:
        showText(static_cast<Fl_Input*>(c->widget), c->text);
        break;
      case Kind::Static:
      case Kind::GroupBox:
        static_cast<StaticText*>(c->widget)->text(c->text);
        break;
      default:
        c->widget->copy_label(c->text.c_str());
        c->widget->redraw();
        break;
    }
  }
  // Setting an edit from code reports a change as typing does, even without a window. A
  // TextChanged handler that sets the same edit needs a condition that ends the recursion.
  if (c->res->kind == Kind::Edit) notify(Notify::TextChanged, id);
}

int Dialog::IsChecked(int id) const {
  const ControlState* c = find(id);
  return c ? c->check : 0;
}

// Meant for check boxes and radios, as the cast requires. It sends no notification and leaves the
// other radios of a group as they are, so the caller has to clear them.
void Dialog::Check(int id, bool on) {
  ControlState* c = find(id);
  if (!c) return;
  c->check = on ? 1 : 0;
  if (c->widget) static_cast<Fl_Button*>(c->widget)->value(c->check);
}

int Dialog::GetSelIndex(int id) const {
  const ControlState* c = find(id);
  return c ? c->selection : -1;
}

void Dialog::SetSelIndex(int id, int index) {
  ControlState* c = find(id);
  if (!c) return;
  // An index outside the list becomes -1, no selection: with three entries, 3 is already too
  // large. Entries must therefore be added before one is selected.
  c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
  syncList(*c);
}

void Dialog::AddString(int id, std::string_view text) {
  ControlState* c = find(id);
  if (!c) return;
  c->items.emplace_back(text);
  // Adding may have moved the strings in memory, so a drop-down list's menu must be rebuilt at
  // once.
  syncList(*c);
}

void Dialog::ClearList(int id) {
  ControlState* c = find(id);
  if (!c) return;
  c->items.clear();
  c->selection = -1;
  syncList(*c);
}

int Dialog::GetCount(int id) const {
  const ControlState* c = find(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

std::string Dialog::GetString(int id, int index) const {
  const ControlState* c = find(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[static_cast<std::size_t>(index)];
}

void Dialog::syncList(ControlState& c) {
  if (!c.widget) return;
  if (c.res->kind == Kind::DropList) {
    auto* d = static_cast<DropList*>(c.widget);
    d->setItems(c.items, c.selection);
    // setItems passes over a negative selection, and FLTK makes the first entry of a new menu
    // current; -1 clears it.
    if (c.selection < 0) d->value(-1);
  } else if (c.res->kind == Kind::ListBox) {
    auto* b = static_cast<Fl_Hold_Browser*>(c.widget);
    b->clear();
    for (const std::string& item : c.items) b->add(item.c_str());
    // Index to line number: -1 becomes 0, which deselects.
    b->value(c.selection + 1);
  }
}

void Dialog::SetFocus(int id) {
  ControlState* c = find(id);
  if (c && c->widget) c->widget->take_focus();
}

void Dialog::focusFirstTabStop() {
  for (ControlState& c : controls_) {
    // Goes by the order of the resource. active_r also rules out a control whose container is
    // disabled.
    if ((c.res->style & kTabStop) && c.widget && c.widget->active_r()) {
      c.widget->take_focus();
      return;
    }
  }
}

int Dialog::Execute() {
  // The dialog goes into the parent's window if the parent is showing; without a host, or when
  // ownWindowWanted_ is set, it gets its own.
  Fl_Window* host = parent_ && parent_->widget() ? parent_->widget()->window() : nullptr;
  if (ownWindowWanted_) host = nullptr;
  if (Responder* r = responder()) {
    Create(host, host ? parent_->widget()->x() : 0, host ? parent_->widget()->y() : 0);
    int code = r->execute(*this);
    // The responder may have closed the dialog through its controls; then the result from that
    // closing stays and its code is not used.
    if (hasWindow()) Destroy(code);
    return result_;
  }
  return host ? runEmbedded() : runOwnWindow();
}

// Takes the parent's place in the parent's window: the other widgets there are disabled (and
// those the dialog covers hidden) and the pointer is the ordinary one until the dialog is closed.
int Dialog::runEmbedded() {
  Fl_Window* host = parent_->widget()->window();
  struct Saved {
    Fl_Widget* w;
    bool active, visible;
  };
  std::vector<Saved> saved;
  // Recorded before Create adds the dialog to the host, so the dialog itself is not disabled with
  // the rest.
  for (int i = 0; i < host->children(); ++i) {
    Fl_Widget* w = host->child(i);
    saved.push_back({w, w->active() != 0, w->visible() != 0});
  }
  int gx = parent_->widget()->x(), gy = parent_->widget()->y();
  for (const Saved& s : saved) {
    s.w->deactivate();
    // Only widgets wholly inside the dialog's area are hidden. With the dialog at 0 and 200 wide,
    // one reaching from 150 to 210 stays visible, though disabled.
    bool covered = s.w->x() >= gx && s.w->y() >= gy && s.w->x() + s.w->w() <= gx + pixelWidth() &&
                   s.w->y() + s.w->h() <= gy + pixelHeight();
    if (covered) s.w->hide();
  }
  bool hostWaits = gui::showsWaitCursor(host);
  Create(host, gx, gy);
  gui::setWaitCursor(host, false);
  group_->redraw();
  focusFirstTabStop();
  while (hasWindow() && host->shown()) Fl::wait();
  // The loop also ends when the host window is closed; the dialog then counts as cancelled.
  if (hasWindow()) Destroy(2);
  for (const Saved& s : saved) {
    // find gives children() for a widget that has left the host meanwhile. It may have been
    // deleted, so its pointer is compared but not followed.
    if (host->find(s.w) == host->children()) continue;
    // Only what was active or visible before becomes so again.
    if (s.active) s.w->activate();
    if (s.visible) s.w->show();
  }
  gui::setWaitCursor(host, hostWaits);  // the pointer of what shows there again
  host->redraw();
  return result_;
}

int Dialog::runOwnWindow() {
  Create(nullptr, 0, 0);
  Fl_Window* win = ownWindow_;
  win->callback(
      [](Fl_Widget*, void* data) {
        auto* d = static_cast<Dialog*>(data);
        // FLTK calls a window's callback for Escape as well as for the close box. Escape is
        // ignored here; the close box acts as a click on id 2, which the dialog's handler may take
        // for itself.
        if (!(Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape))
          d->notify(Notify::Clicked, 2);
      },
      this);
  // Equal smallest and largest sizes make the window fixed.
  win->size_range(win->w(), win->h(), win->w(), win->h());
  Fl_Window* owner = parent_ && parent_->widget() ? parent_->widget()->top_window() : nullptr;
  // The new window is not shown yet, so the first window cannot be this one.
  if (!owner) owner = Fl::first_window();
  if (owner) {
    // Centred on the owner: an owner at 100 and 800 wide puts a window 300 wide at 100 + 250 =
    // 350.
    win->position(owner->x() + (owner->w() - win->w()) / 2,
                  owner->y() + (owner->h() - win->h()) / 2);
  }
  // Must come before show(), where FLTK applies it.
  win->set_modal();
  win->show();
  focusFirstTabStop();
  while (hasWindow()) Fl::wait();
  return result_;
}

}  // namespace gui
