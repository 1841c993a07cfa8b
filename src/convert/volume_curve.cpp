/*
 * Supplies each curve as a pair of plain functions; the GM adapters take off the plus-one offsets
 * of stored values, while the linear pair multiplies them as they are.
 */
#include "convert/volume_curve.h"

#include <cmath>

namespace {
int linearNote(int velocity, int volume, int expression) {
  return (velocity * volume * expression) >> 14;
}

int linearHeld(int velocityPlusOne, int volume, int expression) {
  return (velocityPlusOne * ((volume * expression) >> 7)) >> 7;
}

int gmNote(int velocity, int volume, int expression) {
  return gmLevel(velocity, volume - 1, expression - 1);
}

int gmHeld(int velocityPlusOne, int volume, int expression) {
  return gmLevel(velocityPlusOne - 1, volume - 1, expression - 1);
}
}  // namespace

// Rounding comes before doubling, so levels are even: velocity 127, volume 100 and expression 127
// give 39.68, then 40, then 80.
int gmLevel(int velocity, int volume, int expression) {
  double product = velocity / 127.0 * (volume / 127.0) * (expression / 127.0);
  return 2 * static_cast<int>(std::lround(64.0 * product * product));
}

const VolumeCurve& linearCurve() {
  static const VolumeCurve curve{linearNote, linearHeld};
  return curve;
}

const VolumeCurve& gmCurve() {
  static const VolumeCurve curve{gmNote, gmHeld};
  return curve;
}
