// Progress of the long stages of a conversion, and the one-message pump that keeps a window alive.
#pragma once

#include <cstdint>

class ProgInt;

// What a reporter needs of a progress display (the status-bar gadget, a terminal bar).
class ProgressDisplay {
public:
  virtual ~ProgressDisplay() = default;
  virtual bool busy() const = 0;          // true while another reporter is attached
  virtual void begin(ProgInt& reporter) = 0;
  virtual void refresh() = 0;             // repaint at once from the attached reporter
  virtual void end() = 0;                 // detach and show the idle state at once
};

// The installed display; none by default, so that every reporter stays silent. It belongs to the
// thread that installed it: reporters of conversions on other threads stay silent.
ProgressDisplay* progressDisplay();
void setProgressDisplay(ProgressDisplay* display);

// A stage's reporter, created on the stage's stack with a caption and its number of steps.
class ProgInt {
public:
  ProgInt(int16_t steps, const char* text);
  ~ProgInt();
  ProgInt(const ProgInt&) = delete;
  ProgInt& operator=(const ProgInt&) = delete;

  int16_t operator++();  // one step done; no bound is applied

  int16_t count;
  int16_t total;
  char caption[80];
  int16_t attached;
};

// Lets the front end handle at most one pending event and returns at once; does nothing until a
// front end installs its pump.
void pumpMessages();
using PumpHook = void (*)();
void setPumpHook(PumpHook hook);
