// The converter: turns the event grid of a MIDI file into XM patterns in memory and writes the
// module. The pass lives in one file per concern beside this header (note placement, effects,
// pattern sharing, the channel count); the extensions are stages beside it (conv_stage.h), the
// XM records and the writer in xm/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/conv_stage.h"
#include "convert/game_music.h"
#include "convert/pattern_list.h"
#include "convert/volume_curve.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "xm/xm_records.h"
#include "xm/xm_writer.h"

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
  // Of lostNoInstrument: notes on channels without a program change so far, and those channels
  // (bit k - 1).
  uint32_t lostBeforeProgram;
  uint16_t channelsBeforeProgram;
  uint8_t instrumentTable[128];   // entry i >= 1: program + 1, or 200 for the drum kit; 0 ends it
  uint8_t undefinedPrograms[256]; // program + 1 of programs without an XI file; 0 ends the list
  uint8_t drumSampleUsed[16];     // non-zero once a placed drum note used the sample
};

// The most grid patterns the converter takes; more fail with kTooManyPatterns.
constexpr int kMaxPatterns = 255;

// A queued effect's type: 0 empty, an effect (kPortaUp: the pitch position to reach, kVibrato,
// kSetPanning, kSetSpeedBpm), or kQueuedKeyOff.
constexpr uint16_t kQueuedKeyOff = 256;
constexpr uint8_t kKeyOffNote = 97;  // the XM note that ends a channel's note

struct QueuedEffect {
  uint16_t type;
  int16_t value;
};

// Ten pending effects; the filled slots always run unbroken from slot 0.
struct EffectQueue {
  static constexpr int kSlots = 10;
  QueuedEffect slots[kSlots];
  // Dropped silently when full.
  void append(uint16_t type, int16_t value) {
    for (QueuedEffect& slot : slots) {
      if (slot.type == 0) {
        slot = QueuedEffect{type, value};
        return;
      }
    }
  }
  // Slot 0 leaves, the rest move down.
  void pop() {
    std::memmove(slots, slots + 1, sizeof slots - sizeof slots[0]);
    slots[kSlots - 1] = QueuedEffect{0, 0};
  }
  void clear() { std::memset(slots, 0, sizeof slots); }
  bool holds(uint16_t type) const {
    for (const QueuedEffect& slot : slots) {
      if (slot.type == type) return true;
      if (slot.type == 0) break;
    }
    return false;
  }
};

struct MidiChannelState {
  uint8_t volume;      // last main volume + 1 (1..128)
  uint8_t expression;  // last expression + 1 (1..128)
  uint8_t instrument;  // XM instrument of the last program change; 0 none
  uint8_t pan;         // last pan value 0..127
  uint8_t modulation;  // last modulation value 0..127
  int16_t pitch;       // last pitch-wheel position in steps of 512, -16..16
  uint8_t programmed;  // a program change came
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

// Writes an effect; the cell stores its parameter plus one (a byte: larger values wrap).
inline void setEffect(PatternCell& cell, int type, int parameter) {
  cell.effect = static_cast<uint8_t>(type);
  cell.parameter = static_cast<uint8_t>(parameter + 1);
}

class ConvXM {
public:
  ConvXM(MIDIfile& midi, ConvSettings& settings);
  ConvXM(const ConvXM&) = delete;
  ConvXM& operator=(const ConvXM&) = delete;

  // The counting pass over width channels: the even count (2..width) the notes occupied, or -1
  // with convError() set.
  int16_t requiredChannels(int width = kMaxXmChannels);
  bool convert();                     // false with convError() set
  bool writeXM(const char* fileName); // false with convError() set; all or nothing
  bool writeXM(SafeFile& out);  // into a file opened for it, not committed (see writeXmModuleTo)

  // EnvelopeTiming: the set's instruments were built for this many ticks per second; the writer
  // scales their envelopes to the module's rate (0.4 x its default BPM). Call after convert.
  void setEnvelopeTickRate(double setTicksPerSecond);
  double envelopeFactor = 1.0;  // module tick rate over the set's; 1 leaves envelopes alone

  ConvStats stats{};
  int16_t calcMode = 0;
  int16_t channelsUsed = 0;
  XmModuleHeader header{};
  PatternList patterns;
  MIDIfile& midi;
  XmChannelState xmChannels[kMaxXmChannels]{};
  MidiChannelState midiChannels[kMidiChannels]{};
  EffectQueue globalEffects{};
  ConvSettings& settings;
  uint8_t drumKeyMap[96]{};
  int drumKitSamples = -1;  // samples of the drum kit, -1 until its header is read
  const VolumeCurve* curve = &linearCurve();  // a stage may take another

  // The game-music extensions: what is on, and what they did.
  GameMusicSetup game;
  GameMusicStats gameStats;
  // Instruments the stages add (table entries kDrumPartInstrument and up), for the writer.
  std::vector<XmDrumPart> furtherInstruments;
  // UnusedSamples: the notes placed with each instrument of the module, for the writer.
  std::vector<XmNoteSet> playedNotes;
  // Adds one: the table value that names it, or 0 when those values are used up.
  uint8_t addFurtherInstrument(const char* file, const uint8_t* sampleUsed);
  // The instrument table entry holding value, added on first use; 0 when the table is full.
  int instrumentEntry(uint8_t value);

  // Channels of the pass: the setting, or calcWidth_ in the counting pass, kept within 0..32 so
  // that a damaged settings file never indexes past the 32 channel states.
  int width() const {
    return std::clamp<int>(calcMode ? calcWidth_ : settings.channels, 0, kMaxXmChannels);
  }
  // The cells of row r in pattern j; the loops over a row's channels take it once.
  PatternCell* rowAt(int j, int r) {
    return patterns[j].cells.get() + static_cast<std::size_t>(r) * width();
  }
  // The cell of row r, XM channel e in pattern j of the list the pass built.
  PatternCell& cellAt(int j, int r, int e) { return rowAt(j, r)[e]; }
  // The XM channels below the pass's width whose midiChannel is k, one bit per channel, kept
  // beside the channel states so that the loops over "the channels of MIDI channel k" visit
  // only those.
  uint32_t channelsOf(int k) const {
    int w = width();
    return channelsOf_[k] & (w >= kMaxXmChannels ? ~0u : (1u << w) - 1);
  }
  bool isDrumChannel(int k) const { return settings.drumChan != 0 && settings.drumChan == k; }
  void programChange(int k, int p);

private:
  friend class StageList;
  void resetChannelState();  // stats zero, XM channels zero, MIDI channels at their start values
  void rebuildChannelOwners();
  void setMidiChannel(int e, int k);

  // The conversion pass and note placement.
  bool startPass();
  bool probeDrumKit();
  void convertPattern(int j, const PatternBlock& block);
  void dispatch(int j, int r, const GridEvent& event);
  void finishPass();
  void noteEvent(int j, int r, int k, int d, int v);
  void placeNote(int j, int r, int k, int d, int v, int h, int part);
  void endNote(int k, int d);
  int findFreeChannel(int k, int j, int r);  // -1 when none
  int findPlayingNote(int k, int d);         // -1 when none
  int melodicInstrumentEntry(int p);
  void addUndefinedProgram(int programPlusOne);
  void endOfRow(int j, int r);
  void finishPlainRow(int j, int r);
  void writeKeyOffs(int j, int r);
  // A waiting key-off goes into the first row whose cell on its channel has no note.
  void writeKeyOff(XmChannelState& x, PatternCell& cell) {
    if (x.queue.slots[0].type != kQueuedKeyOff || cell.note != 0) return;
    cell.note = kKeyOffNote;
    x.queue.clear();
  }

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
  void writeChannelEffect(XmChannelState& x, PatternCell& cell);
  void writeModuleEffects(int j, int r);
  void continueVibrato(int j, int r);
  void continueVibrato(const XmChannelState& x, PatternCell& cell);

  // Sharing identical patterns.
  void optimizePatterns();

  StageList stages_{*this};
  int calcWidth_ = kMaxXmChannels;  // the channels of the counting pass
  uint32_t channelsOf_[256]{};      // indexed by any midiChannel byte; see channelsOf
  // The XM channels whose queue may hold a key-off, one bit per channel: every channel whose
  // queue holds one is among them (endNote queues them all).
  uint32_t keyOffsQueued_ = 0;
};
