// The converter: turns the event grid of a MIDI file into XM patterns in memory and writes the
// module. The algorithms live in one file per concern beside this header; the XM records and
// the writer in xm/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/game_music.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "xm/xm_records.h"
#include "xm/xm_writer.h"

struct ExtensionStages;
struct VolumeCurve;

// What the report shows and what the writer needs besides the patterns. Note counters are 32
// bits wide: a 32-channel song can place far more than 32,767 notes.
struct ConvStats {
  int16_t length;                 // song length: the number of grid patterns
  int16_t patterns;               // distinct patterns after the optimisation
  uint32_t notes;                 // note-ons placed
  int16_t instruments;            // XM instruments
  uint32_t lostNoInstrument;
  uint32_t lostRange;
  uint32_t lostDrums;
  uint32_t lostZeroVolume;
  uint32_t lostChannels;
  uint8_t instrumentTable[128];   // entry i >= 1: program + 1, or 200 for the drum kit; 0 ends it
  uint8_t undefinedPrograms[256]; // program + 1 of programs without an XI file; 0 ends the list
  uint8_t drumSampleUsed[16];     // non-zero once a placed drum note used the sample
};

// One converted pattern: 64 rows of W cells (W = the channel count of the pass), row-major.
// A pattern split at a loop point plays fewer rows; its cells past them stay zero.
struct PatternNode {
  std::unique_ptr<PatternCell[]> cells;
  PatternNode* next = nullptr;
  int rows = kRowsPerPattern;
};

// The most grid patterns the converter takes; more fail with kTooManyPatterns.
constexpr int kMaxPatterns = 255;

// A queued effect's type: 0 empty, an effect (kPortaUp: the pitch position to reach, kVibrato,
// kSetPanning, kSetSpeedBpm), or kQueuedKeyOff.
constexpr uint16_t kQueuedKeyOff = 256;

struct QueuedEffect {
  uint16_t type;
  int16_t value;
};

// Ten pending effects; the filled slots always run unbroken from slot 0.
struct EffectQueue {
  QueuedEffect slots[10];
  void append(uint16_t type, int16_t value);  // dropped silently when full
  void pop();                                 // slot 0 leaves, the rest move down
  void clear();
};

struct MidiChannelState {
  uint8_t volume;      // last main volume + 1 (1..128)
  uint8_t expression;  // last expression + 1 (1..128)
  uint8_t instrument;  // XM instrument of the last program change; 0 none
  uint8_t pan;         // last pan value 0..127
  uint8_t modulation;  // last modulation value 0..127
  int16_t pitch;       // last pitch-wheel position in steps of 512, -16..16
};

struct XmChannelState {
  uint8_t midiChannel;  // MIDI channel whose note it plays or played last; 0 never used
  uint8_t note;         // MIDI note sounding; 0 = free
  uint8_t velocity;     // note-on velocity + 1
  uint8_t volume;       // 0..128 scale
  uint8_t vibrato;      // flag
  int16_t pitch;        // pitch position reached by the portamento effects written so far
  EffectQueue queue;
};

class ConvXM {
public:
  ConvXM(MIDIfile& midi, ConvSettings& settings);
  ~ConvXM();
  ConvXM(const ConvXM&) = delete;
  ConvXM& operator=(const ConvXM&) = delete;

  // The counting pass over width channels: the even count (2..width) the notes occupied, or -1
  // with convError() set.
  int16_t requiredChannels(int width = kMaxXmChannels);
  bool convert();                     // false with convError() set
  bool writeXM(const char* fileName); // false with convError() set; all or nothing

  // Pattern n of the list: through the index when the converter built the list, otherwise (a
  // list linked by hand) by following n links.
  PatternNode* patternAt(int n);
  PatternNode* newPattern();          // null when the cells cannot be allocated

  // EnvelopeTiming: the set's instruments were built for this many ticks per second; the writer
  // scales their envelopes to the module's rate (0.4 x its default BPM). Call after convert.
  void setEnvelopeTickRate(double setTicksPerSecond);
  double envelopeFactor = 1.0;  // module tick rate over the set's; 1 leaves envelopes alone

  ConvStats stats{};
  int16_t calcMode = 0;
  int16_t channelsUsed = 0;
  XmModuleHeader header{};
  PatternNode* patterns = nullptr;
  MIDIfile& midi;
  XmChannelState xmChannels[kMaxXmChannels]{};
  MidiChannelState midiChannels[kMidiChannels]{};
  EffectQueue globalEffects{};
  ConvSettings& settings;
  uint8_t drumKeyMap[96]{};

  // The game-music extensions: what is on, and what they did.
  GameMusicSetup game;
  GameMusicStats gameStats;

  // Speed (ticks per row) and BPM that play rowsPerMinute pattern rows per minute.
  struct SpeedBpm {
    int speed;
    int bpm;
  };
  static SpeedBpm findSpeedAndBpm(int rowsPerMinute);

private:
  void releasePatterns();    // frees every PatternNode; patterns becomes null
  void resetChannelState();  // stats zero, XM channels zero, MIDI channels at their start values
  // Channels of the pass: the setting, or calcWidth_ in the counting pass, kept within 0..32 so
  // that a damaged settings file never indexes past the 32 channel states.
  int width() const {
    return std::clamp<int>(calcMode ? calcWidth_ : settings.channels, 0, kMaxXmChannels);
  }
  // The cell of row r, XM channel e in pattern j of the list the pass built.
  PatternCell& cellAt(int j, int r, int e) { return rowAt(j, r)[e]; }
  // The cells of row r in pattern j; the loops over a row's channels take it once.
  PatternCell* rowAt(int j, int r) {
    return patternIndex_[j]->cells.get() + static_cast<std::size_t>(r) * width();
  }
  void unlinkPattern(int n);  // takes pattern n out of the list and frees it
  // The XM channels below the pass's width whose midiChannel is k, one bit per channel, kept
  // beside the channel states so that the loops over "the channels of MIDI channel k" visit
  // only those.
  uint32_t channelsOf(int k) const {
    int w = width();
    return channelsOf_[k] & (w >= kMaxXmChannels ? ~0u : (1u << w) - 1);
  }
  void rebuildChannelOwners();
  void setMidiChannel(int e, int k);

  // The conversion pass and note placement.
  bool probeDrumKit();
  bool createPatterns();
  void convertPattern(int j, const PatternBlock& block);
  void dispatch(int j, int r, const GridEvent& event);
  void finishPass();
  bool isDrumChannel(int k) const;
  void noteEvent(int j, int r, int k, int d, int v);
  void placeNote(int j, int r, int k, int d, int v, int h, int part);
  void endNote(int k, int d);
  int findFreeChannel(int k, int j, int r);  // -1 when none
  int findPlayingNote(int k, int d);         // -1 when none
  void programChange(int k, int p);
  int drumInstrumentEntry();
  int melodicInstrumentEntry(int p);
  void addUndefinedProgram(int programPlusOne);
  void endOfRow(int j, int r);
  void writeKeyOffs(int j, int r);

  // Controller and tempo effects.
  void controllerChange(int j, int r, int k, int controller, int value);
  void queueForMidiChannel(int k, int type, int value);
  void panChange(int k, int value);
  void volumeChange(int j, int r, int k, int value, bool expression);
  void modulationChange(int k, int value);
  void pitchChange(int k, int lsb, int msb);
  void tempoChange(int rowsPerMinute);
  void applyDefaultTempo();
  void writeChannelEffects(int j, int r);
  void writeModuleEffects(int j, int r);
  void continueVibrato(int j, int r);

  // Sharing identical patterns.
  void optimizePatterns();

  // Loop points.
  void noteLoopRow(int j, int r);
  void applyLoop();
  int cutSongAt(const GridPlace& at);
  void splitPatternAt(int j, int r);
  void writeLoopKeyOffs(int restart);
  void restateTempoAtRestart(int restart, int length);
  void reindexPatterns();
  uint32_t loopStartFree_ = 0;    // XM channels free when the loop start's row begins
  uint32_t loopEndSounding_ = 0;  // XM channels sounding when the loop end's row begins

  // Drum kits of several parts.
  bool probeDrumParts();
  int drumPartOf(int d) const;  // the part that plays drum key d, -1 for none
  int drumPartEntry(int part);  // its instrument table entry, added on first use; 0 when full
  void markDrumSample(int part, int d);
  std::vector<XmDrumPart> drumPartsForWriter() const;  // parts 2.. with their files and marks
  uint8_t partKeyMap_[kMaxDrumParts][96]{};  // part 0 unused: drumKeyMap is the first part's

  // The extensions' stages (extension_stages.cpp); none of them runs while every extension of
  // the reader's record is off.
  void startExtensions();
  bool plansTempo() const;
  const VolumeCurve& curve() const;
  void routeEvent(int j, int r, const GridEvent& event);
  void extendedDispatch(int j, int r, const GridEvent& event);
  int chooseTailChannel(int k, int j, int r);
  void noteEnded(int e);
  void writeNoteDelay(PatternCell& cell);
  void bendChange(int k, int lsb, int msb);
  bool writeBendSlide(PatternCell& cell, XmChannelState& x, const QueuedEffect& q);
  void writePlannedTempo(int j, int r);
  void trackSpeed(int j, int r);
  int rowSpeed() const;
  int initialSpeed() const;
  void setPlannedDefaults();
  int16_t withTailChannels(int16_t count) const;
  std::unique_ptr<ExtensionStages> ext_;

  int calcWidth_ = kMaxXmChannels;  // the channels of the counting pass
  // Node n of the list the converter built, beside the links; empty while there is none.
  std::vector<PatternNode*> patternIndex_;
  uint32_t channelsOf_[256]{};  // indexed by any midiChannel byte; see channelsOf
};
