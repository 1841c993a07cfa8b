#include "convert/tempo_planner.h"

#include <algorithm>
#include <cmath>

#include "convert/speed_bpm.h"

namespace {
constexpr int kMinBpm = 32, kMaxBpm = 254;
constexpr uint32_t kDefaultMicros = 500000;
const double kSlack = 0.4 * 2.5 / kMaxBpm;

// Seconds from tick 0 to a tick (a fraction of a tick allowed), under the tempo map.
class MidiClock {
public:
  MidiClock(const std::vector<TempoPoint>& map, uint16_t division)
      : map_(map), division_(division) {}
  // Ticks must be asked for in ascending order.
  double secondsAt(double tick) {
    while (next_ < map_.size() && map_[next_].tick <= tick) {
      const TempoPoint& p = map_[next_++];
      baseSeconds_ += (p.tick - baseTick_) * secondsPerTick();
      baseTick_ = p.tick;
      micros_ = p.microsPerQuarter;
    }
    return baseSeconds_ + (tick - baseTick_) * secondsPerTick();
  }

private:
  double secondsPerTick() const { return micros_ / 1e6 / division_; }
  const std::vector<TempoPoint>& map_;
  uint16_t division_;
  std::size_t next_ = 0;
  double baseTick_ = 0, baseSeconds_ = 0;
  uint32_t micros_ = kDefaultMicros;
};

int clampBpm(double bpm) {
  return static_cast<int>(std::clamp(bpm, static_cast<double>(kMinBpm), double{kMaxBpm}));
}
// The plain search may give a speed whose exact BPM for a row of `length` seconds lies outside
// what a cell can hold (it allows BPM 255, and a tempo between its exact pairs): the speed next
// to it whose exact BPM fits, so that the clock can follow.
int speedWithinBpmRange(int speed, double length) {
  constexpr int kMaxSpeed = 31;
  if (speed * 2.5 / length > kMaxBpm) speed = static_cast<int>(std::floor(kMaxBpm * length / 2.5));
  if (speed * 2.5 / length < kMinBpm) speed = static_cast<int>(std::ceil(kMinBpm * length / 2.5));
  return std::clamp(speed, 1, kMaxSpeed);
}
}  // namespace

double tickSeconds(int bpm, int outputRate) {
  if (outputRate <= 0) return 2.5 / bpm;
  return std::floor(outputRate * 2.5 / bpm) / outputRate;
}

TempoPlan planTempo(const std::vector<TempoPoint>& map, uint16_t division,
                    uint32_t ticksPerPattern, std::size_t rows, int outputRate) {
  TempoPlan plan;
  MidiClock clock(map, division);
  double ticksPerRow = ticksPerPattern / static_cast<double>(kRowsPerPattern);
  plan.midiTime.push_back(0);
  plan.moduleTime.push_back(0);
  int bpm = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    double start = plan.midiTime.back(), module = plan.moduleTime.back();
    double end = clock.secondsAt((r + 1) * ticksPerRow);
    double length = std::max(end - start, 1e-6);
    int speed = speedWithinBpmRange(
        findSpeedAndBpm(static_cast<int>(std::lround(60.0 / length))).speed, length);
    auto after = [&](int b) { return module + speed * tickSeconds(b, outputRate) - end; };
    double exact = speed * 2.5 / length;
    // Whole samples per tick can put both neighbours of the exact BPM on one side of it: the
    // two further out on each side are candidates too.
    int best = clampBpm(std::floor(exact));
    for (int b = clampBpm(std::floor(exact) - 2); b <= clampBpm(std::ceil(exact) + 2); ++b) {
      if (std::abs(after(b)) < std::abs(after(best))) best = b;
    }
    // The error kept is below half the shortest tick, so that it stays within one tick when
    // the tempo changes to a faster one.
    double slack = std::min(0.5 * tickSeconds(bpm ? bpm : best, outputRate), kSlack);
    bool keep = bpm != 0 && std::abs(after(bpm)) <= slack && std::abs(bpm - exact) < 3;
    if (!keep) bpm = best;
    plan.rows.push_back(RowTempo{static_cast<uint8_t>(speed), static_cast<uint8_t>(bpm)});
    plan.midiTime.push_back(end);
    plan.moduleTime.push_back(module + speed * tickSeconds(bpm, outputRate));
  }
  return plan;
}
