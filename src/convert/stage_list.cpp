// The stage list: makes the stages of the extensions that are on and hands each hook of the pass
// to all of them, in table order. Events run through the stages as a chain that ends in the
// plain dispatch.
#include <memory>

#include "convert/conv_stage.h"
#include "convert/conv_xm.h"
#include "convert/speed_bpm.h"
#include "convert/stage_table.h"

namespace {
constexpr int kMaxSpeed = 31;

// The speed the module starts with: the plan's, or that of the grid's first tempo entry, or the
// default speed 2.
int initialSpeed(const MIDIfile& midi, const StageClock& clock) {
  if (clock.plan) return clock.plan->rows.front().speed;
  for (const PatternBlock& block : midi.grid) {
    for (const GridRow& row : block.rows) {
      for (const GridEvent& e : row) {
        if (e.type == 15 && e.channel == 0) return findSpeedAndBpm(e.data1 * 256 + e.data2).speed;
      }
    }
  }
  return 2;
}
}  // namespace

void EventSink::operator()(const GridEvent& event) const {
  list_.routeFrom(next_, j_, r_, event);
}

void StageList::start() {
  stages_.clear();
  clock = StageClock{};
  for (const StageRow& row : stageTable()) {
    if (row.on(conv_)) stages_.push_back(row.make(conv_, clock));
  }
}

int StageList::songPatterns(int count) {
  for (auto& s : stages_) count = s->songPatterns(count);
  return count;
}

bool StageList::beforePass() {
  for (auto& s : stages_) {
    if (!s->beforePass()) return false;
  }
  if (!stages_.empty()) clock.speed = initialSpeed(conv_.midi, clock);
  return true;
}

void StageList::route(int j, int r, const GridEvent& event) {
  clock.row = static_cast<int64_t>(j) * kRowsPerPattern + r;
  routeFrom(0, j, r, event);
}

void StageList::routeFrom(std::size_t i, int j, int r, const GridEvent& event) {
  if (i == stages_.size()) {
    conv_.dispatch(j, r, event);
  } else {
    stages_[i]->route(event, EventSink(*this, i + 1, j, r));
  }
}

// Follows the set-speed effects of the row, for the stages that depend on the speed.
void StageList::followSpeed(int j, int r) {
  const PatternCell* row = conv_.rowAt(j, r);
  for (int e = 0; e < conv_.width(); ++e) {
    int parameter = row[e].parameter - 1;
    if (row[e].effect == kSetSpeedBpm && parameter >= 1 && parameter <= kMaxSpeed) {
      clock.speed = parameter;
    }
  }
}

void StageList::endOfPass() {
  for (auto& s : stages_) s->endOfPass();
}

int StageList::channelCount(int count) {
  for (auto& s : stages_) count = s->channelCount(count);
  return count;
}
