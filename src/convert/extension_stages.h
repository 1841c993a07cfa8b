// The stages of the extensions inside the converter, made fresh for every pass from the
// reader's extension record. A stage that is off is absent.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/bend_range.h"
#include "convert/pedal_stage.h"
#include "convert/tail_allocation.h"
#include "convert/tempo_planner.h"
#include "convert/volume_curve.h"

struct ExtensionStages {
  const VolumeCurve* curve = nullptr;
  std::optional<PedalStage> pedal;
  std::optional<BendRange> bend;
  std::optional<TailAllocation> tails;
  std::optional<TempoPlan> plan;  // ExactTempo
  bool noteDelay = false;

  int64_t row = 0;            // song row of the event being dispatched
  uint8_t lateness = 0;       // NoteDelay: of the note-on being dispatched, 1/256 row
  int speed = 2;              // speed of the module at the current row
  RowTempo written{0, 0};     // ExactTempo: the speed and BPM the module plays now
};
