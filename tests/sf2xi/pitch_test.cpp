// The pitch of our XI instruments against FluidSynth playing the same SoundFont: one note of a
// handful of programs, rendered by both, fundamentals compared in cents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>

#include "scratch.h"
#include "sf2_fixture.h"

namespace fs = std::filesystem;

namespace {
const char* const kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = 44100;

// A format-0 MIDI file: program change, then one note held for two seconds.
std::vector<uint8_t> noteMidi(int program, int key) {
  static const uint8_t head[] = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                 1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, 16};
  const uint8_t track[16] = {0,    0xC0, uint8_t(program), 0, 0x90, uint8_t(key), 100,  0x83,
                             0x00, 0x80, uint8_t(key),     0, 0,    0xFF,         0x2F, 0};
  std::vector<uint8_t> f(sizeof head + sizeof track);
  std::memcpy(f.data(), head, sizeof head);
  std::memcpy(f.data() + sizeof head, track, sizeof track);
  return f;
}

// FluidSynth's rendering of the note, mono, without reverb and chorus.
std::vector<float> fluidRender(const ScratchDir& dir, int program, int key) {
  writeFileBytes(dir.file("n.mid"), noteMidi(program, key));
  std::string cmd = "fluidsynth -ni -q -R 0 -C 0 -g 0.5 -r 44100 -T raw -O s16 -F '" +
                    dir.file("n.raw") + "' '" + kTimGM6mb + "' '" + dir.file("n.mid") +
                    "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<uint8_t> raw = readFileBytes(dir.file("n.raw"));
  std::vector<float> mono(raw.size() / 4);
  for (std::size_t i = 0; i < mono.size(); i++) {
    auto at = [&](std::size_t b) { return static_cast<int16_t>(raw[b] | (raw[b + 1] << 8)); };
    mono[i] = (at(4 * i) + at(4 * i + 2)) / 65536.0f;
  }
  return mono;
}

// libopenmpt's rendering of the note from our XI file, inside a one-instrument XM.
std::vector<float> xiRender(const std::string& xiPath, int key) {
  openmpt::module mod(xmAroundXi(readFileBytes(xiPath), key + 1));
  std::vector<float> mono(kRate * 2);
  mono.resize(mod.read(kRate, mono.size(), mono.data()));
  return mono;
}

// Normalised correlation of the window with itself lag frames later.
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

// The lag of the best correlation in [lo, hi], refined by a parabola through its neighbours.
double bestLag(const std::vector<float>& x, std::size_t from, std::size_t n, int lo, int hi) {
  int best = lo;
  double bestR = -2;
  for (int l = lo; l <= hi; l++) {
    double r = correlation(x, from, n, l);
    if (r > bestR) {
      bestR = r;
      best = l;
    }
  }
  double a = correlation(x, from, n, best - 1), c = correlation(x, from, n, best + 1);
  double d = a - 2 * bestR + c;
  return d < 0 ? best + 0.5 * (a - c) / d : best;
}

// The fundamental of the stretch from 0.3 s, searched within four semitones of the key's
// equal-tempered frequency, and refined over as many whole periods as fit in 4096 frames.
double fundamental(const std::vector<float>& x, int key) {
  const std::size_t from = kRate * 3 / 10, n = 8192;
  if (x.size() < from + n + 8192) return 0;
  double period = kRate / (440.0 * std::pow(2.0, (key - 69) / 12.0));
  double p1 = bestLag(x, from, n, int(period * 0.79), int(period * 1.26) + 1);
  int k = std::max(1, int(4096 / p1));
  double pk = bestLag(x, from, n, int(k * p1) - 2, int(k * p1) + 2);
  return kRate * k / pk;
}
}  // namespace

TEST(Sf2xiPitch, NotesMatchFluidSynthWithinFiveCents) {
  if (!fs::exists(kTimGM6mb)) GTEST_SKIP() << "TimGM6mb (timgm6mb-soundfont) is not installed";
  if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "fluidsynth is not installed";
  }
  ScratchDir dir;
  std::string cmd =
      std::string("'") + SF2XI_TOOL + "' '" + kTimGM6mb + "' '" + dir.file("gm") + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  struct Case {
    int program, key;
  } cases[] = {
      {0, 60},  {0, 72},  {11, 67}, {19, 60}, {24, 52}, {33, 40},  {40, 67},
      {56, 65}, {65, 62}, {71, 55}, {73, 76}, {89, 60}, {104, 62},
  };
  for (const Case& c : cases) {
    char xi[32];
    std::snprintf(xi, sizeof xi, "gm/gm%03d.xi", c.program);
    double fluid = fundamental(fluidRender(dir, c.program, c.key), c.key);
    double ours = fundamental(xiRender(dir.file(xi), c.key), c.key);
    ASSERT_GT(fluid, 0) << "program " << c.program;
    ASSERT_GT(ours, 0) << "program " << c.program;
    double cents = 1200 * std::log2(ours / fluid);
    std::printf("program %3d key %3d: FluidSynth %8.3f Hz, XI %8.3f Hz, %+6.2f cents\n", c.program,
                c.key, fluid, ours, cents);
    EXPECT_LE(std::fabs(cents), 5.0) << "program " << c.program << " key " << c.key;
  }
}
