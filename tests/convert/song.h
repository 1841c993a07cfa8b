// A converter over an event grid built by hand: events go straight into pattern rows, so each
// test states its song as (pattern, row, channel, event) and reads back the converted cells.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"

using Cell = std::array<int, 5>;  // note, instrument, volume, effect, stored parameter

class Song {
public:
  // W channels, every mask full, no drum channel, no optimisation, all event flags on.
  explicit Song(int channels = 4);

  Song& event(int pattern, int row, int channel, int type, int data1, int data2);
  Song& noteOn(int pattern, int row, int channel, int note, int velocity = 127) {
    return event(pattern, row, channel, 9, note, velocity);
  }
  Song& noteOff(int pattern, int row, int channel, int note) {
    return event(pattern, row, channel, 8, note, 0);
  }
  Song& program(int pattern, int row, int channel, int program) {
    return event(pattern, row, channel, 12, program, 0);
  }
  Song& control(int pattern, int row, int channel, int controller, int value) {
    return event(pattern, row, channel, 11, controller, value);
  }
  Song& wheel(int pattern, int row, int channel, int value14) {
    return event(pattern, row, channel, 14, value14 & 127, value14 >> 7);
  }
  Song& tempo(int pattern, int row, int rowsPerMinute) {
    return event(pattern, row, 0, 15, rowsPerMinute >> 8, rowsPerMinute & 255);
  }
  // Grows the grid to n patterns (empty ones included).
  Song& patterns(int n);
  // Gives program p an XI file name (the pass never opens melodic files).
  Song& instrument(int p, const std::string& file = "");

  // The converter, made on first use (after the grid is complete).
  ConvXM& conv();
  bool convert() { return conv().convert(); }
  Cell cell(int pattern, int row, int channel);
  int order(int position) { return conv().header.bytes[XmModuleHeader::kOrder + position]; }
  int headerField(std::size_t offset) { return conv().header.get(offset); }

  std::unique_ptr<ConvSettings> settings;
  std::unique_ptr<MIDIfile> midi;

private:
  std::unique_ptr<ConvXM> xm_;
};

Cell cellBytes(const PatternCell& c);
