// The hooks through which an extension's stage takes part in the conversion pass. The pass calls
// them at fixed points (before the pass, on each grid event, before each row, when a note is
// placed or ended, at the end of each row, after the pass); a stage overrides the ones it needs
// and leaves the others doing nothing. With no stage the pass is the plain conversion.
//
// A stage is made fresh for every pass by the stage table (stage_table.cpp) for an extension
// that is on; it holds the converter it works on and the clock the stages share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "convert/tempo_planner.h"
#include "midi/event_grid.h"
#include "xm/xm_records.h"

class ConvXM;
class StageList;
struct XmChannelState;
struct QueuedEffect;

// The module's time as the stages see it: the song row of the event being dispatched and the
// speed the module plays at it.
struct StageClock {
  int64_t row = 0;
  int speed = 2;                    // from the set-speed effects written so far
  const TempoPlan* plan = nullptr;  // ExactTempo: the plan, when it has rows
  RowTempo written{0, 0};           // ExactTempo: the speed and BPM the module plays now
  int rowSpeed() const { return plan ? written.speed : speed; }
};

// Passes an event on to the next stage, and after the last one to the plain dispatch.
class EventSink {
public:
  EventSink(StageList& list, std::size_t next, int j, int r)
      : list_(list), next_(next), j_(j), r_(r) {}
  void operator()(const GridEvent& event) const;

private:
  StageList& list_;
  std::size_t next_;
  int j_, r_;
};

// What a placed note is: grid place, MIDI channel, key, velocity, its XM channel and cell.
struct PlacedNote {
  int j, r, k, d, v;
  int e;
  int part;  // drum kit part (0: the kit's own file)
  PatternCell& cell;
};

class ConvStage {
public:
  ConvStage(ConvXM& pass, StageClock& shared) : conv(pass), clock(shared) {}
  virtual ~ConvStage() = default;
  ConvStage(const ConvStage&) = delete;
  ConvStage& operator=(const ConvStage&) = delete;

  // The grid patterns the module plays (before the pattern limit applies).
  virtual int songPatterns(int count) { return count; }
  // Before the first row; false fails the pass (convError set).
  virtual bool beforePass() { return true; }
  // Each grid event: passes it on (changed, held back or with others) through next.
  virtual void route(const GridEvent& event, const EventSink& next) { next(event); }
  virtual void beforeRow(int /*j*/, int /*r*/) {}
  // A note-on the volume curve makes silent at its start: the level (0..128) to place it at
  // instead; 0 drops it.
  virtual int silentNoteLevel(int /*j*/, int /*r*/, int /*k*/, int /*d*/, int /*v*/) {
    return 0;
  }
  // A note-on on a MIDI channel without an instrument: the stage may give it one.
  virtual void noInstrument(int /*k*/) {}
  // The drum kit part (1..) that plays drum key d; 0 leaves it to the kit's own file, -1 says
  // that the kit playing has no sound for it.
  virtual int kitPart(int /*d*/) { return 0; }
  // The instrument table entry of a part the stage named; 0 when there is none.
  virtual int kitPartInstrument(int /*part*/) { return 0; }
  // The XM channel for a note-on of MIDI channel k (-1: none is free); empty leaves the choice
  // to the plain search.
  virtual std::optional<int> chooseChannel(int /*k*/, int /*j*/, int /*r*/) { return {}; }
  virtual void notePlaced(const PlacedNote& /*note*/) {}
  virtual void noteEnded(int /*e*/) {}
  // Before the row's queued effects are written.
  virtual void beforeRowEffects(int /*j*/, int /*r*/) {}
  // One row of a queued pitch slide; false leaves it to the plain portamento.
  virtual bool writeSlide(PatternCell& /*cell*/, XmChannelState& /*x*/,
                          const QueuedEffect& /*q*/) {
    return false;
  }
  // After the conversion pass has set its counts and default tempo, before patterns are shared.
  virtual void endOfPass() {}
  // Auto: the channel count the counting pass found, changed.
  virtual int channelCount(int count) { return count; }

protected:
  ConvXM& conv;
  StageClock& clock;
};

// The stages of one pass, in table order, and the clock they share. Each hook goes to every
// stage; with none, every hook does nothing and the pass is the plain one.
class StageList {
public:
  explicit StageList(ConvXM& conv) : conv_(conv) {}
  // The stages of the extensions that are on, made fresh.
  void start();
  void clear() { stages_.clear(); }
  bool empty() const { return stages_.empty(); }  // no extension takes part in the pass

  int songPatterns(int count);
  bool beforePass();
  void route(int j, int r, const GridEvent& event);
  // The hooks of every row and note are inline, so that with no stage they cost nothing.
  void beforeRow(int j, int r) {
    for (auto& s : stages_) s->beforeRow(j, r);
  }
  int silentNoteLevel(int j, int r, int k, int d, int v) {
    for (auto& s : stages_) {
      if (int h = s->silentNoteLevel(j, r, k, d, v)) return h;
    }
    return 0;
  }
  void noInstrument(int k) {
    for (auto& s : stages_) s->noInstrument(k);
  }
  int kitPart(int d) {
    for (auto& s : stages_) {
      if (int part = s->kitPart(d)) return part;
    }
    return 0;
  }
  int kitPartInstrument(int part) {
    for (auto& s : stages_) {
      if (int entry = s->kitPartInstrument(part)) return entry;
    }
    return 0;
  }
  std::optional<int> chooseChannel(int k, int j, int r) {
    for (auto& s : stages_) {
      if (std::optional<int> e = s->chooseChannel(k, j, r)) return e;
    }
    return {};
  }
  void notePlaced(const PlacedNote& note) {
    for (auto& s : stages_) s->notePlaced(note);
  }
  void noteEnded(int e) {
    for (auto& s : stages_) s->noteEnded(e);
  }
  void beforeRowEffects(int j, int r) {
    for (auto& s : stages_) s->beforeRowEffects(j, r);
  }
  bool writeSlide(PatternCell& cell, XmChannelState& x, const QueuedEffect& q) {
    for (auto& s : stages_) {
      if (s->writeSlide(cell, x, q)) return true;
    }
    return false;
  }
  void afterRow(int j, int r) {
    if (!stages_.empty()) followSpeed(j, r);
  }
  void endOfPass();
  int channelCount(int count);

  StageClock clock;

private:
  friend class EventSink;
  void routeFrom(std::size_t i, int j, int r, const GridEvent& event);
  void followSpeed(int j, int r);
  ConvXM& conv_;
  std::vector<std::unique_ptr<ConvStage>> stages_;
};
