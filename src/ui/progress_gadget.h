// The status-bar gadget: the banner line while idle, the running stage's caption with an
// inverted progress bar while busy.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "gui/frame.h"

class ProgressGadget : public gui::Gadget, public ProgressDisplay {
public:
  explicit ProgressGadget(const char* bannerText);
  ~ProgressGadget() override;

  void Paint(gui::PaintContext& dc) override;

  bool busy() const override { return busyFlag != 0; }
  void begin(ProgInt& reporter) override;
  void refresh() override;
  void end() override;

  char banner[80];
  ProgInt* prog = nullptr;
  int16_t busyFlag = 0;
};

// The one gadget of the program; the reporters reach it through progressDisplay().
extern ProgressGadget* progressGadget;
