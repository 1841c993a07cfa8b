/*
 * Links a stage's ProgInt to its thread's display, which the constructor begins, each increment
 * refreshes and the destructor ends; the pump hook, by contrast, is shared by all threads.
 */
#include "core/progress.h"

#include <cstring>

namespace {
ProgressDisplay*& installed() {
  static thread_local ProgressDisplay* display = nullptr;
  return display;
}

PumpHook pumpHook = nullptr;
}

ProgressDisplay* progressDisplay() { return installed(); }
void setProgressDisplay(ProgressDisplay* display) { installed() = display; }

ProgInt::ProgInt(int16_t steps, const char* text) : count(0), total(steps), attached(0) {
  std::strncpy(caption, text ? text : "", sizeof caption - 1);
  caption[sizeof caption - 1] = '\0';
  // Decided once: a reporter created while the display is busy stays unattached, so its destructor
  // can't end the outer one's run.
  if (total != 0 && progressDisplay() && !progressDisplay()->busy()) {
    attached = 1;
    progressDisplay()->begin(*this);
  }
}

ProgInt::~ProgInt() {
  if (attached && progressDisplay()) progressDisplay()->end();
}

int16_t ProgInt::operator++() {
  ++count;
  if (attached && progressDisplay()) progressDisplay()->refresh();
  return count;
}

void pumpMessages() {
  if (pumpHook) pumpHook();
}

void setPumpHook(PumpHook hook) { pumpHook = hook; }
