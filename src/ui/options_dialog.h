// The Options dialog: every extension as a check box, with the value of those that take one
// (an edit for the tail channels, a list of the two output rates); OK keeps them, Cancel not.
#pragma once

#include <string>

#include "core/extensions.h"
#include "gui/dialog.h"

class OptionsDialog : public gui::Dialog {
public:
  OptionsDialog(gui::Dialog* parent, Extensions& extensions);

  void SetupWindow() override;
  // After OK: the boxes and values into the record (the controls keep what they showed).
  void take();

  // Ids of an extension's check box and of its value control.
  static int boxId(Ext e) { return kFirstBox + static_cast<int>(e); }
  static int valueId(Ext e) { return kFirstValue + static_cast<int>(e); }
  static constexpr int kOk = 1;

protected:
  bool dispatch(gui::Notify n, int id) override;

private:
  static constexpr int kFirstBox = 300;
  static constexpr int kFirstValue = 400;
  Extensions& extensions_;
};

// The caption of an extension in the window: its settings key in words ("SustainPedal":
// "Sustain Pedal").
std::string extensionCaption(Ext e);
