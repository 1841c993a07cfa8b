/*
 * Tries speeds by rising remainder of rowsPerMinute * speed / 24, whose quotient is the BPM.
 */
#include "convert/speed_bpm.h"

SpeedBpm findSpeedAndBpm(int rowsPerMinute) {
  constexpr int kMinBpm = 33, kMaxBpm = 255, kMaxSpeed = 31;
  if (rowsPerMinute < 26) return {kMaxSpeed, kMinBpm};
  if (rowsPerMinute > kMaxBpm * 24 + 23) return {1, kMaxBpm};
  // At 500 rows a minute, speed 6 gives exactly 125 BPM and beats speed 2 with 41, remainder 16.
  for (int remainder = 0; remainder < 24; ++remainder) {
    for (int speed = 1; speed <= kMaxSpeed; ++speed) {
      int ticks = rowsPerMinute * speed;
      int bpm = ticks / 24;
      if (ticks % 24 == remainder && bpm >= kMinBpm && bpm <= kMaxBpm) return {speed, bpm};
    }
  }
  return {1, kMaxBpm};  // not reached: every tempo in range has a pair
}
