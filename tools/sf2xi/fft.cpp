/*
 * Puts the input in bit-reversed order, then merges transforms of doubling length in place, each
 * stage reading the one twiddle table made for the full size.
 */
#include "fft.h"

#include <cmath>
#include <utility>

void fft(std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& twiddles,
         bool inverse) {
  const std::size_t n = a.size();
  // j is i with its bits reversed, counted up from the top bit: for n = 8, i = 1, 2, 3 gives j =
  // 4, 2, 6.
  for (std::size_t i = 1, j = 0; i < n; i++) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only where i < j moves a pair once; a second swap would undo it.
    if (i < j) std::swap(a[i], a[j]);
  }
  double sign = inverse ? -1 : 1;
  for (std::size_t len = 2; len <= n; len <<= 1) {
    std::size_t half = len / 2, stride = n / len;
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < half; k++) {
        double wr = twiddles[k * stride].real(), wi = sign * twiddles[k * stride].imag();
        std::complex<double>& u = a[i + k];
        std::complex<double>& v = a[i + k + half];
        double vr = v.real() * wr - v.imag() * wi, vi = v.real() * wi + v.imag() * wr;
        // v is written first because both results need the old u.
        v = {u.real() - vr, u.imag() - vi};
        u = {u.real() + vr, u.imag() + vi};
      }
    }
  }
}

std::vector<std::complex<double>> fftTwiddles(std::size_t size) {
  std::vector<std::complex<double>> t(size / 2);
  for (std::size_t k = 0; k < size / 2; k++) {
    t[k] = std::polar(1.0, -2 * M_PI * static_cast<double>(k) / static_cast<double>(size));
  }
  return t;
}
