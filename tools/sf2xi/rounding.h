// Rounding sample values to whole numbers as std::lround does (halves away from zero), without
// a library call per frame: a conversion toward zero, then the fraction, which for these values
// is exact.
#pragma once

#include <cmath>

inline long roundedLong(double x) {
  // From 2^52 on every double is whole; NaN and the far ends take the library's own answer.
  if (!(std::fabs(x) < 4503599627370496.0)) return std::lround(x);
  long whole = static_cast<long>(x);
  double fraction = x - static_cast<double>(whole);
  return fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
}
