// Dialogs built from resource tables: controls reached by id, a response table from
// (notification, id) to a handler, modal execution, and the window's destruction with a code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/resource.h"

class Fl_Group;
class Fl_Widget;
class Fl_Window;

namespace gui {

enum class Notify { Clicked, TextChanged, SelChanged };

// What a control holds; the widget mirrors it while the window exists, so a control can be read
// and set also before the window is built.
class Dialog;

struct ControlState {
  Dialog* owner = nullptr;
  const ControlRes* res = nullptr;
  Fl_Widget* widget = nullptr;
  std::string text;
  int check = 0;
  int selection = -1;
  std::vector<std::string> items;
  int radioGroup = -1;  // index of the first radio button of its group
};

class Dialog {
public:
  explicit Dialog(const DialogRes& res, Dialog* parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Builds the dialog's widgets at x, y inside `into` (its own window when null), then runs
  // SetupWindow. The window then exists until Destroy.
  void Create(Fl_Group* into, int x, int y);
  bool hasWindow() const { return group_ != nullptr; }
  // Destroys the window and its widgets; `code` becomes the result of Execute.
  void Destroy(int code);
  // Runs the dialog modally and returns the id of the button that closed it (Enter presses the
  // default button, Escape sends 2). Over a parent that has a window the dialog takes the
  // parent's place in the parent's window; otherwise it opens a window of its own.
  int Execute();
  // Execute opens a window of its own also over a parent with a window: a modal window centred
  // on the parent's, the parent left as it is.
  void openOwnWindow() { ownWindowWanted_ = true; }

  // The framework's set-up step, run once the controls exist; and its close query.
  virtual void SetupWindow() {}
  virtual bool CanClose() { return true; }

  // A control reports: the response table first, then the defaults (1 and 2 close the dialog).
  void notify(Notify n, int id);

  // Controls by id.
  std::string GetText(int id) const;
  void SetText(int id, std::string_view text);  // an edit then raises TextChanged
  int IsChecked(int id) const;                  // 1 checked, 0 clear
  void Check(int id, bool on);
  int GetSelIndex(int id) const;  // -1 when nothing is selected
  void SetSelIndex(int id, int index);
  void AddString(int id, std::string_view text);
  void ClearList(int id);
  int GetCount(int id) const;
  std::string GetString(int id, int index) const;
  void SetFocus(int id);
  void focusFirstTabStop();
  bool hasControl(int id) const { return find(id) != nullptr; }
  // The control's widget while the window exists (null otherwise).
  Fl_Widget* widgetOf(int id) const {
    const ControlState* c = find(id);
    return c ? c->widget : nullptr;
  }

  const DialogRes& resource() const { return res_; }
  Dialog* parent() const { return parent_; }
  Fl_Group* widget() const { return group_; }
  Fl_Window* ownWindow() const { return ownWindow_; }
  int result() const { return result_; }
  int pixelWidth() const;
  // The caption of the dialog's own window, when it opens one.
  void setTitle(std::string title) { title_ = std::move(title); }
  int pixelHeight() const;

  // The pointer shows the wait cursor over the dialog.
  void setWaitCursor(bool on) { waitCursor_ = on; }
  bool waitCursor() const { return waitCursor_; }

  // Told when the window has been destroyed (the frame closes with its client).
  std::function<void(Dialog&)> onDestroyed;

  // Widget callbacks land here (public for the static trampolines).
  void widgetChanged(ControlState& c);

  // The dialog keyboard (Tab, Shift+Tab, the arrows and Enter) for a key that the focused
  // control left unused; true when the dialog used it.
  bool handleKey();
  // The push button that Enter presses now: the focused one, else the default button.
  Fl_Widget* enterButton() const;
  // The push buttons show which of them Enter presses; the focus moved.
  void redrawButtons();

protected:
  // The response table lookup: true when the dialog handled the notification.
  virtual bool dispatch(Notify, int) { return false; }

private:
  ControlState* find(int id);
  const ControlState* find(int id) const;
  void buildWidgets();
  Fl_Widget* buildWidget(ControlState& c);
  Fl_Widget* createWidget(const ControlState& c, int x, int y, int w, int h);
  void syncList(ControlState& c);
  int runEmbedded();
  int runOwnWindow();
  ControlState* focusedControl();
  int tabTarget(int index) const;
  void moveTab(int step);
  void moveInGroup(ControlState& current, int step);
  void stepList(ControlState& list, int step);

  const DialogRes& res_;
  Dialog* parent_;
  std::vector<ControlState> controls_;
  Fl_Group* group_ = nullptr;
  Fl_Window* ownWindow_ = nullptr;
  int result_ = 0;
  bool waitCursor_ = false;
  bool ownWindowWanted_ = false;
  std::string title_;
};

// A response table: (notification, id) -> member handler, searched in order.
template <class T>
struct Response {
  Notify notification;
  int id;
  void (T::*handler)();
};

// Calls the first entry of the table that matches; true when one did.
template <class T, std::size_t N>
bool respond(T& self, const Response<T> (&table)[N], Notify n, int id) {
  for (const Response<T>& r : table) {
    if (r.notification == n && r.id == id) {
      (self.*r.handler)();
      return true;
    }
  }
  return false;
}

// Control objects bound to an id of a dialog.
class Control {
public:
  Control(Dialog& dialog, int id) : dialog_(dialog), id_(id) {}
  int id() const { return id_; }

protected:
  Dialog& dialog_;
  int id_;
};

class Edit : public Control {
public:
  using Control::Control;
  std::string GetText() const { return dialog_.GetText(id_); }
  void SetText(std::string_view t) { dialog_.SetText(id_, t); }
};

class CheckBox : public Control {
public:
  using Control::Control;
  int GetCheck() const { return dialog_.IsChecked(id_); }
  void SetCheck(bool on) { dialog_.Check(id_, on); }
};
using RadioButton = CheckBox;

class ListControl : public Control {
public:
  using Control::Control;
  void AddString(std::string_view t) { dialog_.AddString(id_, t); }
  void ClearList() { dialog_.ClearList(id_); }
  int GetSelIndex() const { return dialog_.GetSelIndex(id_); }
  void SetSelIndex(int i) { dialog_.SetSelIndex(id_, i); }
  int GetCount() const { return dialog_.GetCount(id_); }
  std::string GetString(int i) const { return dialog_.GetString(id_, i); }
};
using ComboBox = ListControl;
using ListBox = ListControl;

}  // namespace gui
