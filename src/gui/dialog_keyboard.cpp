// The dialog keyboard, as a dialog manager gives it to every dialog: Tab and Shift+Tab walk the
// tab stops and wrap, entering a group of radio buttons at its checked button; the arrow keys
// move inside a group (checking radio buttons) and wrap, and step a closed drop-down list; Enter
// presses the focused push button, or the default button when no push button has the focus.
// F1 presses the dialog's help button. Space is the control's own: it toggles check boxes and
// presses buttons.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include "gui/dialog.h"

namespace gui {

namespace {

bool isPushButton(const ControlState& c) {
  return c.res->kind == Kind::Button || c.res->kind == Kind::DefButton;
}

// Controls the keyboard can reach: not the texts, frames, lines and pictures.
bool takesFocus(const ControlState& c) {
  switch (c.res->kind) {
    case Kind::Static:
    case Kind::GroupBox:
    case Kind::ShadeLine:
    case Kind::Bitmap:
      return false;
    default:
      return c.widget && c.widget->visible_r() && c.widget->active_r();
  }
}

// Controls the arrows move between inside a group: push buttons, or controls of one kind.
bool sameFamily(const ControlState& a, const ControlState& b) {
  return (isPushButton(a) && isPushButton(b)) || a.res->kind == b.res->kind;
}

}  // namespace

ControlState* Dialog::focusedControl() {
  for (ControlState& c : controls_)
    if (c.widget && c.widget == Fl::focus()) return &c;
  return nullptr;
}

Fl_Widget* Dialog::enterButton() const {
  for (const ControlState& c : controls_)
    if (c.widget && c.widget == Fl::focus() && isPushButton(c)) return c.widget;
  for (const ControlState& c : controls_)
    if (c.res->kind == Kind::DefButton && c.widget) return c.widget;
  return nullptr;
}

void Dialog::redrawButtons() {
  for (ControlState& c : controls_)
    if (c.widget && isPushButton(c)) c.widget->redraw();
}

// Where Tab lands on the tab stop at index i: a radio button's group is entered at its checked
// button.
int Dialog::tabTarget(int i) const {
  const ControlState& c = controls_[static_cast<std::size_t>(i)];
  if (c.res->kind != Kind::Radio) return i;
  for (std::size_t k = 0; k < controls_.size(); ++k) {
    const ControlState& other = controls_[k];
    if (other.radioGroup == c.radioGroup && other.check && takesFocus(other))
      return static_cast<int>(k);
  }
  return i;
}

void Dialog::moveTab(int step) {
  const int n = static_cast<int>(controls_.size());
  ControlState* cur = focusedControl();
  // A radio button stands for its group, so that Shift+Tab leaves the group.
  int from = !cur ? (step > 0 ? -1 : n)
             : cur->radioGroup >= 0 ? cur->radioGroup
                                    : static_cast<int>(cur - controls_.data());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + step * k) % n + n) % n;
    const ControlState& c = controls_[static_cast<std::size_t>(i)];
    if (!(c.res->style & kTabStop) || !takesFocus(c)) continue;
    if (cur && cur->radioGroup >= 0 && c.radioGroup == cur->radioGroup) continue;
    controls_[static_cast<std::size_t>(tabTarget(i))].widget->take_focus();
    return;
  }
}

// The group of index i runs from the nearest group start at or before it to the next one.
void Dialog::moveInGroup(ControlState& cur, int step) {
  const int n = static_cast<int>(controls_.size());
  int at = static_cast<int>(&cur - controls_.data());
  int first = at;
  while (first > 0 && !(controls_[static_cast<std::size_t>(first)].res->style & kGroup)) --first;
  int end = at + 1;
  while (end < n && !(controls_[static_cast<std::size_t>(end)].res->style & kGroup)) ++end;
  int size = end - first;
  for (int k = 1; k < size; ++k) {
    int i = first + ((at - first + step * k) % size + size) % size;
    ControlState& c = controls_[static_cast<std::size_t>(i)];
    // A group of check boxes or radio buttons ends with its last one, whatever follows.
    if (!takesFocus(c) || !sameFamily(c, cur)) continue;
    c.widget->take_focus();
    if (c.res->kind == Kind::Radio) {
      auto* b = static_cast<Fl_Button*>(c.widget);
      b->setonly();
      widgetChanged(c);
    }
    return;
  }
}

// A closed drop-down list steps its selection and reports the change, as a choice with the
// mouse does; it stops at either end.
void Dialog::stepList(ControlState& c, int step) {
  int next = c.selection + step;
  if (c.selection < 0) next = step > 0 ? 0 : static_cast<int>(c.items.size()) - 1;
  if (next < 0 || next >= static_cast<int>(c.items.size())) return;
  static_cast<Fl_Choice*>(c.widget)->value(next);
  widgetChanged(c);
}

bool Dialog::handleKey() {
  int key = Fl::event_key();
  if (Fl::event_state(FL_CTRL | FL_ALT | FL_META)) return false;
  if (key == FL_Tab) {
    moveTab(Fl::event_state(FL_SHIFT) ? -1 : 1);
    return true;
  }
  if (key == FL_F + 1 && hasControl(kHelpCommand)) {
    notify(Notify::Clicked, kHelpCommand);
    return true;
  }
  if (key == FL_Enter || key == FL_KP_Enter) {
    if (Fl_Widget* b = enterButton(); b && b->active_r()) b->do_callback();
    return true;
  }
  bool back = key == FL_Up || key == FL_Left;
  bool forward = key == FL_Down || key == FL_Right;
  ControlState* cur = focusedControl();
  if (!(back || forward) || !cur) return false;
  switch (cur->res->kind) {
    case Kind::Edit:
    case Kind::ListBox:
      return true;  // the control's own keys; they never leave it
    case Kind::DropList:
      stepList(*cur, back ? -1 : 1);
      return true;
    default:
      moveInGroup(*cur, back ? -1 : 1);
      return true;
  }
}

}  // namespace gui
