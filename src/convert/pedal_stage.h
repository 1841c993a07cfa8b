// The SustainPedal extension: a stage between the grid and the converter that holds note-offs
// while a channel's sustain pedal (controller 64) is down, and those of the keys that were down
// when its sostenuto pedal (controller 66) went down, until that pedal is released. A held key
// struck again is released just before it plays again.
#pragma once

#include <cstdint>
#include <functional>

#include "midi/midi_file.h"

class PedalStage {
public:
  using Emit = std::function<void(const GridEvent&)>;

  // Passes the event on, holds it back, or passes it with the note-offs it releases.
  void route(const GridEvent& event, const Emit& emit);

private:
  struct Channel {
    bool sustain = false;
    bool sostenuto = false;
    uint8_t down[128] = {};      // note-ons not yet ended by their note-off
    uint8_t held[128] = {};      // note-offs waiting for a pedal
    bool captured[128] = {};     // keys the sostenuto pedal holds
  };
  void pedal(int k, int controller, bool pressed, const Emit& emit);
  void release(int k, int key, const Emit& emit);
  bool keyHeld(const Channel& c, int key) const { return c.sustain || c.captured[key]; }

  Channel channels_[kMidiChannels];
};
