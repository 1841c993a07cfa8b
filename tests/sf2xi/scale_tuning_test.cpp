// A zone tuned other than 100 cents per key is built as several samples across its keys: each
// plays the bank's pitch at the key it is tuned for, and no key is further off than its group's
// width allows; where the samples suffice, every key is its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "note_render.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "xm/xi_file.h"

namespace {
constexpr double kRootHz = 441;  // the sine's 50-frame period at 22050 Hz, root key 60

// The sounding frequency of the XI's note at key: roughly from the zero crossings of its first
// second, then from the best period near that.
double heardHz(const std::string& xi, int key) {
  std::vector<float> x = xiRender(xi, key, 1.2);
  const std::size_t from = kRenderRate / 10, n = 4096;
  if (x.size() < from + kRenderRate) return 0;
  int crossings = 0;
  for (std::size_t i = from; i + 1 < from + kRenderRate; i++) {
    crossings += (x[i] < 0) != (x[i + 1] < 0);
  }
  double period = 2.0 * kRenderRate / std::max(crossings, 1);
  return kRenderRate / bestLag(x, from, n, int(period * 0.95), int(period * 1.05) + 1);
}

// The largest error in cents over the keys lo..hi of program 0 built from a bank whose one zone
// (keys zoneLo..zoneHi) is tuned `scale` cents per key; and how many samples the XI holds.
struct Built {
  double worstCents = 0;
  int samples = 0;
};
Built buildAndHear(const ScratchDir& dir, int scale, int zoneLo, int zoneHi, int lo, int hi,
                   double* centreCents = nullptr) {
  FxBank b;
  FxSample s;
  s.data = fxSine(50, 8000);
  s.loopStart = 1000;
  s.loopEnd = 1100;
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{43, fxRange(zoneLo, zoneHi)}, {56, uint16_t(scale)},
                                       {54, 1}, {53, 0}}}}};
  b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
  writeFileBytes(dir.file("s.sf2"), buildSf2(b));
  std::string cmd = std::string("'") + SF2XI_TOOL + "' -q --programs 0 '" + dir.file("s.sf2") +
                    "' '" + dir.file("gm") + "'";
  Built out;
  if (std::system(cmd.c_str()) != 0) return out;
  std::string xi = dir.file("gm/gm000.xi");
  std::vector<uint8_t> bytes = readFileBytes(xi);
  out.samples = bytes[296] | (bytes[297] << 8);
  for (int key = lo; key <= hi; key++) {
    double expected = kRootHz * std::pow(2.0, (key - 60) * scale / 1200.0);
    double cents = 1200 * std::log2(heardHz(xi, key) / expected);
    if (key == 60 && centreCents) *centreCents = cents;
    out.worstCents = std::max(out.worstCents, std::fabs(cents));
  }
  return out;
}
}  // namespace

TEST(Sf2ScaleTuning, SamplesAcrossTheKeysEachTunedForItsOwn) {
  ScratchDir dir;
  // Nine keys at 20 cents a key: a sample each, every key within 5 cents.
  Built narrow = buildAndHear(dir, 20, 56, 64, 56, 64);
  EXPECT_EQ(narrow.samples, 9);
  EXPECT_LT(narrow.worstCents, 5);
  // The whole keyboard at 20 cents a key: 16 samples at most, groups of 7 keys centred on middle
  // C, so a key is at most 3 keys x 80 cents off; middle C is exact.
  double centre = 1e9;
  Built wide = buildAndHear(dir, 20, 0, 127, 24, 90, &centre);
  EXPECT_LE(wide.samples, 16);
  EXPECT_LT(std::fabs(centre), 5);
  EXPECT_LT(wide.worstCents, 3 * 80 + 5);
  // 50 cents a key over two octaves: 25 keys in 16 samples, groups of 3.
  Built half = buildAndHear(dir, 50, 48, 72, 48, 72);
  EXPECT_LE(half.samples, 16);
  EXPECT_LT(half.worstCents, 50 + 5);
}
