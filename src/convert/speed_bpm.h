// The module's speed (ticks per row) and BPM for a tempo in rows per minute.
#pragma once

struct SpeedBpm {
  int speed;
  int bpm;
};

// The exact pair with the smallest speed wins; failing that the smallest remainder, smallest
// speed first. Tempos that no pair reaches get the nearest representable one.
SpeedBpm findSpeedAndBpm(int rowsPerMinute);
