// A small Standard MIDI File writer for the demo song: tracks of events at absolute tick times,
// written as a format-1 file with running status left out (every event has its status byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SmfTrackWriter {
public:
  void noteOn(uint32_t tick, int channel, int key, int velocity);
  void noteOff(uint32_t tick, int channel, int key);
  // A note of the given length: its note-on and the note-off (as note-on with velocity 0).
  void note(uint32_t tick, uint32_t length, int channel, int key, int velocity);
  void controller(uint32_t tick, int channel, int number, int value);
  void program(uint32_t tick, int channel, int number);
  void pitchWheel(uint32_t tick, int channel, int value);  // 0..16383, 8192 centre
  void tempo(uint32_t tick, uint32_t microsPerQuarter);
  void timeSignature(uint32_t tick, int numerator, int denominatorPower);
  void trackName(uint32_t tick, const std::string& name);

  // The "MTrk" chunk: events in time order (at one tick, in the order added), then the end.
  std::vector<uint8_t> chunk() const;

private:
  struct Event {
    uint32_t tick;
    uint32_t order;
    std::vector<uint8_t> bytes;
  };
  void add(uint32_t tick, std::vector<uint8_t> bytes);
  std::vector<Event> events_;
};

// The whole file: header (format 1, the track count, division) and the track chunks.
std::vector<uint8_t> smfFile(uint16_t division, const std::vector<SmfTrackWriter>& tracks);
