/*
 * Turns one key into sound by two routes, then measures how well a signal repeats itself. noteMidi
 * supplies the bytes that fluidRender writes to disk for the external synthesizer; xiRender stays
 * in memory, wrapping the instrument in a module first. Both give mono floats at one rate, so a
 * caller can pass either to bestLag, which ranks whole lags through correlation.
 */
#include "note_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>

#include "sf2_fixture.h"

std::vector<uint8_t> noteMidi(int program, int key) {
  static const uint8_t head[] = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                 1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, 16};
  // The delta 0x83 0x00 is 3 * 128 = 384 ticks: four quarters of 96, two seconds at MIDI's default
  // tempo. The events fill exactly the 16 bytes that head declares.
  const uint8_t track[16] = {0,    0xC0, uint8_t(program), 0, 0x90, uint8_t(key), 100,  0x83,
                             0x00, 0x80, uint8_t(key),     0, 0,    0xFF,         0x2F, 0};
  std::vector<uint8_t> f(sizeof head + sizeof track);
  std::memcpy(f.data(), head, sizeof head);
  std::memcpy(f.data() + sizeof head, track, sizeof track);
  return f;
}

bool fluidSynthInstalled() { return std::system("command -v fluidsynth >/dev/null 2>&1") == 0; }

std::vector<float> fluidRender(const ScratchDir& dir, const std::string& bank,
                               const std::vector<uint8_t>& midi) {
  writeFileBytes(dir.file("n.mid"), midi);
  std::string cmd = "fluidsynth -ni -q -R 0 -C 0 -g 0.5 -r 44100 -T raw -O s16 -F '" +
                    dir.file("n.raw") + "' '" + bank + "' '" + dir.file("n.mid") +
                    "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<uint8_t> raw = readFileBytes(dir.file("n.raw"));
  std::vector<float> mono(raw.size() / 4);
  // A frame is two 16-bit halves, so 65536 both averages and scales: 16384 in each gives 0.5.
  for (std::size_t i = 0; i < mono.size(); i++) {
    auto at = [&](std::size_t b) { return static_cast<int16_t>(raw[b] | (raw[b + 1] << 8)); };
    mono[i] = (at(4 * i) + at(4 * i + 2)) / 65536.0f;
  }
  return mono;
}

std::vector<float> xiRender(const std::string& xiPath, int key, double seconds) {
  openmpt::module mod(xmAroundXi(readFileBytes(xiPath), key + 1));
  std::vector<float> mono(static_cast<std::size_t>(kRenderRate * seconds));
  mono.resize(mod.read(kRenderRate, mono.size(), mono.data()));
  return mono;
}

// Reads up to x[from + n + l], so x must reach past that. Lag 84.28 blends 0.72 of frame i + 84
// with 0.28 of frame i + 85.
double correlation(const std::vector<float>& x, std::size_t from, std::size_t n, double lag) {
  std::size_t l = static_cast<std::size_t>(lag);
  double frac = lag - l, xy = 0, xx = 0, yy = 0;
  for (std::size_t i = from; i < from + n; i++) {
    double y = x[i + l] * (1 - frac) + x[i + l + 1] * frac;
    xy += x[i] * y;
    xx += x[i] * x[i];
    yy += y * y;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

double bestLag(const std::vector<float>& x, std::size_t from, std::size_t n, int lo, int hi,
               double* correlationAt) {
  int best = lo;
  double bestR = -2;
  for (int l = lo; l <= hi; l++) {
    double r = correlation(x, from, n, l);
    if (r > bestR) {
      bestR = r;
      best = l;
    }
  }
  // The neighbours may lie outside [lo, hi]. With 0.90, 1.00 and 0.96, d is -0.14 and the peak
  // moves 0.21 up; without a downward curve the whole lag stands.
  double a = correlation(x, from, n, best - 1), c = correlation(x, from, n, best + 1);
  double d = a - 2 * bestR + c;
  if (correlationAt) *correlationAt = bestR;
  return d < 0 ? best + std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : best;
}
