// A Standard MIDI File of format 1, read into a grid of 64-row patterns with the file's counters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/conv_settings.h"
#include "core/extensions.h"
#include "midi/track_tokens.h"
#include "midi/event_grid.h"
#include "platform/byte_io.h"

// The grid never holds more blocks than this: a run refuses anything above 255 patterns anyway.
constexpr uint32_t kMaxGridPatterns = 256;

// The grid's budget: at most kMaxGridEntries entries, 16 for every cell of the largest module a
// run writes (255 patterns of 64 rows on 32 channels), four times the four messages a busy cell
// takes. A file that needs more ends the load with code 9 when the budget is spent, long before
// memory runs out. In bytes it is what that many entries cost in the grid's chunks.
constexpr uint32_t kMaxGridEntries = 8u << 20;
constexpr uint32_t kGridEntryCost = 16;
constexpr uint64_t kGridBudgetBytes = uint64_t{kMaxGridEntries} * kGridEntryCost;
static_assert(kMaxGridEntries >= 4u * 255 * kRowsPerPattern * 32 * 4);
// The budget a load keeps to: kMaxGridEntries, or with the EventBudget extension its value in
// Mi entries.
uint32_t gridEntryBudget(const Extensions& x);

// Entries come from chunks of many (see EventGrid), so this is all that one costs.
static_assert(sizeof(GridEvent) <= kGridEntryCost);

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

// Where a loop marker meta event ("loopStart" or "loopEnd") stands on the grid. Markers carry
// nothing the converter places; they are kept so that a loop can be found in them.
struct LoopMarker {
  uint16_t pattern;
  uint8_t row;
  bool start;  // "loopStart"; otherwise "loopEnd"
};

// Codes of the last failure of the reader (see midiErrorText): 1 can't open, 2 not a MIDI file,
// 3 not format 1, 4 a track was expected (also a file that ends early), 5 all tracks read (the
// normal end of loading), 6 unknown meta event, 7 unknown system event, 8 unsupported time
// division, 9 out of memory.
constexpr int16_t kMidiCantOpen = 1;
constexpr int16_t kMidiNotMidi = 2;
constexpr int16_t kMidiNotFormat1 = 3;
constexpr int16_t kMidiTrackExpected = 4;
constexpr int16_t kMidiAllTracksRead = 5;
constexpr int16_t kMidiUnknownMeta = 6;
constexpr int16_t kMidiUnknownEvent = 7;
constexpr int16_t kMidiBadDivision = 8;
constexpr int16_t kMidiNoMemory = 9;
constexpr const char* kMidiNotFormat1Text = "The MIDI file is not a format 1 MIDI file";
constexpr const char* kMidiNoMemoryText = "There is not enough memory to read the MIDI file";
// The code of the last failure and, behind code 6, the meta-event type or, behind code 7, the
// status byte. Each thread has its own (see convError()); these read and set this thread's.
int16_t midiError();
int16_t midiErrorMeta();
void setMidiError(int16_t code);
void setMidiErrorMeta(int16_t meta);
// The message of the current midiError(); valid until the next call.
const char* midiErrorText();

// A set-tempo event at its absolute tick (kept for the ExactTempo extension).
struct TempoPoint {
  uint32_t tick;
  uint32_t microsPerQuarter;
};

class MIDIfile {
public:
  explicit MIDIfile(const ConvSettings& settings, const Extensions& extensions = Extensions{});
  ~MIDIfile();
  MIDIfile(const MIDIfile&) = delete;
  MIDIfile& operator=(const MIDIfile&) = delete;

  // Reads every track the header announces into the grid; false with midiError() set on failure.
  // Running out of memory is a failure too (code 9), never an exception; after any failure the
  // grid holds what was read so far and is only freed.
  bool load(const char* path);

  // Grid operations, also used by tests to build a grid without a file.
  // Block n, creating the missing ones. For n >= kMaxGridPatterns the grid is filled up to its
  // limit and null is answered: such an event is counted but not stored.
  PatternBlock* blockAt(uint32_t n) { return n < grid.size() ? &grid[n] : growTo(n); }
  // Appends an empty block. Past the grid's limit the block is still made (tests build grids
  // by hand) but blockAt never asks for one.
  PatternBlock* newBlock();
  // Counts a message and stores it in the row (block may be null: counted only), or merges a
  // pitch-wheel, pan or modulation message into the entry remembered for its channel. An entry
  // past the budget (gridEntryBudget) throws std::bad_alloc, which the load turns into code 9.
  void addEvent(PatternBlock* block, int row, int channel, int type, int byte1, int byte2);
  // The merge memory: entries not in this block and row are forgotten before each event is
  // decoded, and all of them when a track begins.
  void forgetMergesOutside(const PatternBlock* block, int row);
  void forgetAllMerges();

  // What readers of the grid use; they never change it.
  std::unique_ptr<MidiStats> stats;
  EventGrid grid;
  uint16_t patternCount() const { return static_cast<uint16_t>(grid.size()); }
  char songName[20] = {};  // name text of the first track, zero-padded, unterminated when full
  uint16_t channelMask = 0;
  uint16_t tracksRead = 0;
  uint16_t division = 0;
  uint32_t ticksPerPattern = 0;
  uint32_t longestTrack = 0;
  std::vector<LoopMarker> loopMarkers;  // in the order they were read

  // What the extensions need of the file beyond the grid; empty unless they are on.
  // ExactTempo: every set-tempo event with a rate, by tick (file order within a tick).
  std::vector<TempoPoint> tempoMap;
  // NoteDelay: how far after its row's start a note-on lies, in 1/256 of a row (1..255); notes
  // on or before their row's start are not listed.
  std::unordered_map<const GridEvent*, uint8_t> noteLateness;
  const Extensions& extensions() const { return extensions_; }

private:
  // Where a remembered entry stands: its block and row.
  struct GridPosition {
    const PatternBlock* block = nullptr;
    int row = 0;
  };
  enum MergeKind { kMergePitch, kMergePan, kMergeMod, kMergeKinds };
  static int mergeKindOf(int type, int data1);  // -1 for messages that never merge
  void remember(int kind, int channelIndex, GridEvent* e, const PatternBlock* block, int row);
  void countEvent(int type, int byte1, int byte2);
  PatternBlock* growTo(uint32_t n);  // blockAt past the blocks made so far
  [[noreturn]] static void budgetSpent();  // throws std::bad_alloc
  void freeGrid();

  const ConvSettings& settings_;
  uint32_t gridBudget_ = kMaxGridEntries;  // entries the grid may hold (gridEntryBudget)
  Extensions extensions_;
  // Per kind and channel, the pitch-wheel, pan and modulation entries that may absorb later
  // messages of the same kind, and where they stand.
  GridEvent* mergeEntry_[kMergeKinds][kMidiChannels] = {};
  GridPosition mergePlace_[kMergeKinds][kMidiChannels];
  // Which of the 48 entries above are set (bit kind * 16 + channel), so that forgetting them
  // looks only at those and not at all 48 for every event.
  uint64_t mergesSet_ = 0;

  // The reader (midi_reader.cpp).
  bool loadFile(const char* path);
  bool openSource(const char* path);  // the file, or its format 1 image (Format0 extension)
  void noteLatenessOf();
  bool readHeader();
  bool readTrack();
  bool readEvent();
  void placeEvent();
  void addChannelMessage(const TrackToken& t);
  void readMeta(const TrackToken& t);
  void readTrackName(uint32_t length);
  void readMarker(uint32_t length);
  void addTempo(uint32_t microsPerQuarter);
  void skipBytes(uint32_t n);
  bool fail(int16_t code);

  std::unique_ptr<ByteReader> file;  // the MIDI file, open only during load
  // State of the track being read.
  uint32_t trackTime = 0;      // absolute time of the current event in ticks
  uint32_t roundOffset = 0;    // added before quantising: half a row, or 0 when rounding down
  std::optional<TrackTokenizer> tokens_;  // the events of the track being read
  uint32_t eventCount = 0;     // events read in this track
  bool done = false;           // the end-of-track event was read
  bool split_ = false;         // a format 0 file is read as its format 1 image
  PatternBlock* eventBlock = nullptr;  // block of the current event; null past the grid's limit
  uint32_t eventPattern = 0;           // pattern number of the current event
  int eventRow = 0;
};
