// A small in-place FFT for the measures taken of sample data (pitch, spectrum).
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// In-place radix-2 FFT (size a power of two, twiddles[k] = e^(-2 pi i k / size) for k below
// size / 2); the inverse, without the 1/n scaling, takes the conjugate twiddles.
void fft(std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& twiddles,
         bool inverse);

// The twiddles of an FFT of the given size.
std::vector<std::complex<double>> fftTwiddles(std::size_t size);
