// The wait dialog: the picture that stands in the frame in place of the main dialog while a
// conversion runs, with the wait cursor over it.
#pragma once

#include "gui/dialog.h"

class BlankDialog : public gui::Dialog {
public:
  explicit BlankDialog(gui::Dialog* parent);
  ~BlankDialog() override = default;
};
