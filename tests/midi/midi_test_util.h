// Shared set-up of the MIDI reader tests: settings, a scratch folder, and loading builder files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "scratch.h"

// One grid entry as plain values, to compare row lists with a table.
struct Entry {
  int channel, type, data1, data2;
  bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{ch " << e.channel << ", type " << e.type << ", " << e.data1 << ", " << e.data2 << "}";
}

// The entries of one row of one pattern, in list order.
inline std::vector<Entry> rowEntries(const MIDIfile& midi, int pattern, int row) {
  std::vector<Entry> out;
  if (pattern < 0 || static_cast<std::size_t>(pattern) >= midi.grid.size()) return out;
  for (const GridEvent& e : midi.grid[pattern].rows[row]) {
    out.push_back({e.channel, e.type, e.data1, e.data2});
  }
  return out;
}

// Number of entries in the whole grid.
inline int gridEntryCount(const MIDIfile& midi) {
  int n = 0;
  for (const PatternBlock& b : midi.grid) {
    for (const GridRow& row : b.rows) {
      for ([[maybe_unused]] const GridEvent& e : row) ++n;
    }
  }
  return n;
}

inline int blockListLength(const MIDIfile& midi) {
  int n = 0;
  for ([[maybe_unused]] const PatternBlock& b : midi.grid) ++n;
  return n;
}

class MidiTest : public ::testing::Test {
protected:
  MidiTest() : settings(std::make_unique<ConvSettings>()) {
    setStartupSettings(*settings);
    settings->quantize = 2;
    settings->roundDown = 0;
  }

  // Writes the bytes to a scratch file and loads them into a fresh MIDIfile.
  bool load(const Bytes& bytes) {
    std::string path = dir.file("test.mid");
    writeFileBytes(path, bytes);
    midi = std::make_unique<MIDIfile>(*settings);
    return midi->load(path.c_str());
  }
  bool load(const SmfBuilder& b) { return load(b.bytes()); }
  // A format-1 file of one track with these events, division 96.
  bool loadTrack(const SmfTrack& events) { return load(SmfBuilder().track(events)); }

  ScratchDir dir;
  std::unique_ptr<ConvSettings> settings;
  std::unique_ptr<MIDIfile> midi;
};
