/*
 * Shows a banner while idle and the running task's caption with a growing bar while busy; it
 * registers itself as the progress display, whose begin, refresh and end calls each repaint it at
 * once.
 */
#include "ui/progress_gadget.h"

#include <cstring>

ProgressGadget* progressGadget = nullptr;

ProgressGadget::ProgressGadget(const char* bannerText) : gui::Gadget(0, Border::Recessed) {
  std::strncpy(banner, bannerText ? bannerText : "", sizeof banner - 1);
  banner[sizeof banner - 1] = '\0';
  setWideAsPossible(true);
  setSize(100, 20);
  progressGadget = this;
  setProgressDisplay(this);
}

// Each pointer is cleared only if it still names this gadget, so a newer one stays registered.
ProgressGadget::~ProgressGadget() {
  if (progressGadget == this) progressGadget = nullptr;
  if (progressDisplay() == this) setProgressDisplay(nullptr);
}

void ProgressGadget::begin(ProgInt& reporter) {
  busyFlag = 1;
  prog = &reporter;
  repaintNow();
}

void ProgressGadget::refresh() { repaintNow(); }

void ProgressGadget::end() {
  busyFlag = 0;
  prog = nullptr;
  repaintNow();
}

// Banner or caption centred; while busy the share done is inverted over the full height.
void ProgressGadget::Paint(gui::PaintContext& dc) {
  int w = dc.width(), h = dc.height();
  int textTop = (h - dc.fontHeight()) / 2;
  if (!busyFlag || !prog) {
    dc.textCentred(w / 2, textTop, banner);
    return;
  }
  dc.textCentred(w / 2, textTop, prog->caption);
  // Multiplies before dividing to keep the fraction: width 200 with 25 of 100 done gives 50. A
  // total of 0 draws no bar.
  int32_t bar = prog->total != 0 ? int32_t{w} * prog->count / prog->total : 0;
  dc.invertRect(0, 0, bar, h);
}
