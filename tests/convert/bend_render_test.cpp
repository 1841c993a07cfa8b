// Extensions heard through libopenmpt: a module with a bent note (BendRange) plays the bent
// pitch within 1/16 semitone once the slide is done; an ExactTempo module repeats at its tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "scratch.h"
#include "song.h"
#include "xi_builder.h"

namespace {
// A square wave of 32 samples a period, looped: 2 x 8363 / 32 Hz at C-5 (MIDI note 60).
XiDesc squareInstrument() {
  XiDesc d = xiInstrument("square", 256);
  XiSampleDesc& s = d.samples[0];
  std::vector<int> raw(256);
  for (int i = 0; i < 256; ++i) raw[i] = (i / 16) % 2 ? -64 : 64;
  int previous = 0;
  for (int i = 0; i < 256; ++i) {
    s.data[i] = static_cast<uint8_t>(raw[i] - previous);
    previous = raw[i];
  }
  d.fadeout = 0;
  return d;
}

// The frequency between two times, from the first and last rising zero crossing (interpolated).
double frequency(const std::vector<float>& pcm, int rate, double from, double to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (auto i = static_cast<std::size_t>(from * rate); i + 1 < static_cast<std::size_t>(to * rate);
       ++i) {
    if (pcm[i] < 0 && pcm[i + 1] >= 0) {
      double t = i + pcm[i] / (pcm[i] - pcm[i + 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}
}  // namespace

TEST(BendRangeRender, RenderedPitchIsTheBentPitch) {
  ScratchDir dir;
  writeXi(dir.file("square.xi"), squareInstrument());
  struct Case { int rowsPerMinute, speed, range; } cases[] = {{1920, 1, 2}, {1000, 3, 12},
                                                              {120, 7, 5}};
  for (const Case& c : cases) {
    Extensions x;
    x.set(Ext::BendRange, 1);
    Song song(2);
    song.midi = std::make_unique<MIDIfile>(*song.settings, x);
    song.midi->blockAt(0);
    song.instrument(0, dir.file("square.xi")).program(0, 0, 1, 0).tempo(0, 0, c.rowsPerMinute);
    song.control(0, 0, 1, 101, 0).control(0, 0, 1, 100, 0).control(0, 0, 1, 6, c.range);
    song.noteOn(0, 0, 1, 60).wheel(0, 1, 1, 16383).noteOff(0, 63, 1, 60);
    ASSERT_TRUE(song.convert());
    ASSERT_EQ(song.headerField(XmModuleHeader::kTempo), c.speed);
    std::string path = dir.file("bend.xm");
    ASSERT_TRUE(song.conv().writeXM(path.c_str()));
    openmpt::module module(readFileBytes(path));
    constexpr int kRate = 48000;
    double row = c.speed * 2.5 / song.headerField(XmModuleHeader::kBpm);
    std::vector<float> pcm(static_cast<std::size_t>(kRate * row * 62));
    module.read(kRate, pcm.size(), pcm.data());
    double plain = 2 * 8363.0 / 32;
    double bent = frequency(pcm, kRate, row * 40, row * 60);
    double cents = 1200 * std::log2(bent / plain);
    EXPECT_NEAR(cents, c.range * 100.0 * 8191 / 8192, 100.0 / 16)
        << "speed " << c.speed << " range " << c.range;
  }
}

// ExactTempo heard twice: a song that slows to half its tempo half-way, played by libopenmpt
// with one repeat, plays its second pass as long as its first (within 1 %): the first row sets
// the song's own speed and BPM again, not those of its end.
TEST(ExactTempoRender, TheSecondPassKeepsTheSongsTempo) {
  ScratchDir dir;
  writeXi(dir.file("square.xi"), squareInstrument());
  Extensions x;
  x.set(Ext::ExactTempo, 1);
  Song song(2);
  song.midi = std::make_unique<MIDIfile>(*song.settings, x);
  song.midi->division = 96;
  song.midi->ticksPerPattern = 96 * 16;
  song.midi->tempoMap = {{0, 400000}, {96 * 16, 800000}};
  song.patterns(2).instrument(0, dir.file("square.xi")).program(0, 0, 1, 0);
  for (int j = 0; j < 2; ++j) song.noteOn(j, 0, 1, 60).noteOff(j, 8, 1, 60);
  ASSERT_TRUE(song.convert());
  std::string path = dir.file("twice.xm");
  ASSERT_TRUE(song.conv().writeXM(path.c_str()));
  openmpt::module module(readFileBytes(path));
  double once = module.get_duration_seconds();
  module.set_repeat_count(1);
  constexpr int kRate = 8000;
  std::vector<float> pcm(4096);
  std::size_t frames = 0;
  for (std::size_t n; (n = module.read(kRate, pcm.size(), pcm.data())) > 0;) frames += n;
  double second = static_cast<double>(frames) / kRate - once;
  EXPECT_NEAR(second, once, once * 0.01);
}
