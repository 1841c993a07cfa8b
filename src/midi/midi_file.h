// A Standard MIDI File of format 1, read into a grid of 64-row patterns with the file's counters.
#pragma once

#include <cstdint>
#include <memory>

#include "core/conv_settings.h"

constexpr int kRowsPerPattern = 64;
// The grid never holds more blocks than this: a run refuses anything above 255 patterns anyway.
constexpr uint32_t kMaxGridPatterns = 256;

// One entry of a row list: a channel message, or (channel 0, type 15) a tempo entry.
struct GridEvent {
  uint8_t channel;  // MIDI channel 1..16; 0 for a tempo entry
  uint8_t type;     // 8..14 the status byte's high nibble, 15 tempo entry
  uint8_t data1;    // key, controller, program, pitch LSB; tempo entry: high byte
  uint8_t data2;    // velocity, value, pitch MSB; tempo entry: low byte
  GridEvent* next;  // next entry of the same row
};

// One pattern of the grid: 64 row lists and the link to the next pattern.
struct PatternBlock {
  GridEvent* rows[kRowsPerPattern];
  PatternBlock* next;
};

// What the file holds. Counters are 32 bits wide: a dense song easily passes 32,767 notes.
struct MidiStats {
  uint32_t format;
  uint32_t tracks;
  uint32_t channels;    // MIDI channels carrying at least one stored channel message
  uint32_t bars;        // longest track / (4 * division) + 1
  uint32_t notes;       // note-ons with a velocity other than 0
  uint32_t pan;         // controller 10
  uint32_t volume;      // controller 7
  uint32_t expression;  // controller 11
  uint32_t pitch;       // pitch-wheel messages
  uint32_t tempo;       // set-tempo meta events
  uint32_t modulation;  // controller 1
};

// Codes of the last failure of the reader (see midiErrorText), and the meta type behind code 6.
extern int16_t midiError;
extern int16_t midiErrorMeta;
// The message of the current midiError; valid until the next call.
const char* midiErrorText();

class MIDIfile {
public:
  explicit MIDIfile(const ConvSettings& settings);
  ~MIDIfile();
  MIDIfile(const MIDIfile&) = delete;
  MIDIfile& operator=(const MIDIfile&) = delete;

  // Reads every track the header announces into the grid; false with midiError set on failure.
  bool load(const char* path);

  // Grid operations, also used by tests to build a grid without a file.
  // Block n, creating the missing ones. For n >= kMaxGridPatterns the grid is filled up to its
  // limit and null is answered: such an event is counted but not stored.
  PatternBlock* blockAt(uint32_t n);
  PatternBlock* newBlock();
  // Counts a message and stores it in the row (block may be null: counted only), or merges a
  // pitch-wheel, pan or modulation message into the entry remembered for its channel.
  void addEvent(PatternBlock* block, int row, int channel, int type, int data1, int data2);
  // The merge memory: entries not in this block and row are forgotten before each event is
  // decoded, and all of them when a track begins.
  void forgetMergesOutside(const PatternBlock* block, int row);
  void forgetAllMerges();

  // What readers of the grid use; they never change it.
  std::unique_ptr<MidiStats> stats;
  PatternBlock* firstBlock = nullptr;
  uint16_t patternCount = 0;
  char songName[20] = {};  // name text of the first track, zero-padded, unterminated when full
  uint16_t channelMask = 0;
  uint16_t tracksRead = 0;
  uint16_t division = 0;
  uint32_t ticksPerPattern = 0;
  uint32_t longestTrack = 0;

private:
  // Where a pitch-wheel, pan or modulation entry of one channel may absorb later messages.
  struct MergeEntry {
    GridEvent* event = nullptr;
    const PatternBlock* block = nullptr;
    int row = 0;
  };
  enum MergeKind { kMergePitch, kMergePan, kMergeMod, kMergeKinds };
  static int mergeKindOf(int type, int data1);  // -1 for messages that never merge
  void freeGrid();

  const ConvSettings& settings_;
  MergeEntry merges_[kMidiChannels][kMergeKinds];
  PatternBlock* lastBlock_ = nullptr;  // tail of the block list

  // The reader's private state (stream, per-track state) follows.
};
