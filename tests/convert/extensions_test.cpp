// The converter's extension stages: volume curve, pedals, release-tail channels, bend ranges,
// note delays and the exact-tempo clock.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "convert/bend_range.h"
#include "convert/tempo_planner.h"
#include "convert/volume_curve.h"
#include "midi_builder.h"
#include "scratch.h"
#include "song.h"

namespace {
const Cell kEmpty = {0, 0, 0, 0, 0};
constexpr int kKeyOff = 97;

Extensions with(std::initializer_list<Ext> on) {
  Extensions x;
  for (Ext e : on) x.set(e, 1);
  return x;
}

// A hand-built grid whose reader carries these extensions; program 0 on MIDI channel 1.
Song extSong(const Extensions& x, int width = 4) {
  Song song(width);
  song.midi = std::make_unique<MIDIfile>(*song.settings, x);
  song.midi->blockAt(0);
  song.instrument(0).program(0, 0, 1, 0);
  return song;
}

// The module's clock as a player runs it: header speed and BPM, then every F effect of each row
// from that row on; answers the start time of every row and the BPM playing there.
struct Clock {
  std::vector<double> start;
  std::vector<int> bpm;
};
Clock moduleClock(Song& song) {
  ConvXM& c = song.conv();
  int speed = c.header.get(XmModuleHeader::kTempo), bpm = c.header.get(XmModuleHeader::kBpm);
  int w = c.header.get(XmModuleHeader::kChannels);
  Clock clock{{0.0}, {}};
  for (int j = 0; j < c.header.get(XmModuleHeader::kSongLength); ++j) {
    for (int r = 0; r < kRowsPerPattern; ++r) {
      for (int e = 0; e < w; ++e) {
        Cell x = song.cell(j, r, e);
        if (x[3] != 15) continue;
        if (x[4] - 1 < 32) speed = x[4] - 1; else bpm = x[4] - 1;
      }
      clock.bpm.push_back(bpm);
      clock.start.push_back(clock.start.back() + speed * 2.5 / bpm);
    }
  }
  return clock;
}
}  // namespace

// FluidSynth's default modulators: each of velocity, volume and expression attenuates by
// 40 log10(v / 127) dB, so the level is 64 (v / 127)^2 rounded, doubled on the 0..128 scale.
TEST(VelocityCurve, LevelsAtATableOfVelocities) {
  struct Case { int velocity, volume, expression, level; };
  for (Case c : {Case{127, 127, 127, 128}, Case{100, 127, 127, 80}, Case{64, 127, 127, 32},
                 Case{32, 127, 127, 8}, Case{16, 127, 127, 2}, Case{8, 127, 127, 0},
                 Case{127, 64, 127, 32}, Case{127, 127, 64, 32}, Case{127, 90, 90, 32},
                 Case{100, 100, 100, 30}, Case{0, 127, 127, 0}}) {
    EXPECT_EQ(gmLevel(c.velocity, c.volume, c.expression), c.level)
        << c.velocity << "/" << c.volume << "/" << c.expression;
  }
  for (int v = 20; v <= 127; ++v) {  // within half a volume step of 40 log10(v / 127) dB
    double want = 64.0 * std::pow(10.0, 40.0 * std::log10(v / 127.0) / 20.0);
    EXPECT_NEAR(gmLevel(v, 127, 127) / 2.0, want, 0.5) << v;
  }
}

TEST(VelocityCurve, NotesAndLaterVolumeChangesFollowTheCurve) {
  Song song = extSong(with({Ext::VelocityCurve}));
  song.noteOn(0, 0, 1, 60, 64).control(0, 2, 1, 7, 64).control(0, 4, 1, 11, 0);
  song.noteOn(0, 6, 1, 62, 9);  // 64 (9/127 * 64/127)^2: below half a step, lost
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0)[2], 0x10 + 16);
  EXPECT_EQ(song.cell(0, 2, 0)[2], 0x10 + 4);  // 64 (64/127)^2 (64/127)^2 = 4.1
  EXPECT_EQ(song.cell(0, 4, 0)[2], 0x10);
  EXPECT_EQ(song.conv().stats.lostZeroVolume, 1u);
}

TEST(SustainPedal, HoldsNoteOffsUntilReleased) {
  Song song = extSong(with({Ext::SustainPedal}));
  song.noteOn(0, 0, 1, 60).control(0, 1, 1, 64, 127).noteOff(0, 2, 1, 60);
  song.noteOn(0, 3, 1, 64).noteOff(0, 4, 1, 64).control(0, 8, 1, 64, 0);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 2, 0), kEmpty);
  EXPECT_EQ(song.cell(0, 3, 1)[0], 65);
  EXPECT_EQ(song.cell(0, 8, 0)[0], kKeyOff);
  EXPECT_EQ(song.cell(0, 8, 1)[0], kKeyOff);
}

// A held key struck again ends first, so the new note takes its channel again.
TEST(SustainPedal, ReStrikeReleasesTheHeldNote) {
  Song song = extSong(with({Ext::SustainPedal}));
  song.control(0, 0, 1, 64, 100).noteOn(0, 0, 1, 60).noteOff(0, 2, 1, 60).noteOn(0, 4, 1, 60);
  song.noteOff(0, 5, 1, 60).control(0, 6, 1, 64, 10);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 4, 0)[0], 61);
  EXPECT_EQ(song.cell(0, 4, 1), kEmpty);
  EXPECT_EQ(song.cell(0, 5, 0), kEmpty);
  EXPECT_EQ(song.cell(0, 6, 0)[0], kKeyOff);
}

// Sostenuto holds only the keys down when it was pressed.
TEST(SustainPedal, SostenutoHoldsTheKeysDownAtItsPress) {
  Song song = extSong(with({Ext::SustainPedal}));
  song.noteOn(0, 0, 1, 60).control(0, 1, 1, 66, 127).noteOn(0, 2, 1, 64);
  song.noteOff(0, 3, 1, 60).noteOff(0, 3, 1, 64).control(0, 8, 1, 66, 0);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 3, 1)[0], kKeyOff);
  EXPECT_EQ(song.cell(0, 3, 0), kEmpty);
  EXPECT_EQ(song.cell(0, 8, 0)[0], kKeyOff);
}

TEST(SustainPedal, OffLeavesThePedalAlone) {
  Song song = extSong(Extensions{});
  song.noteOn(0, 0, 1, 60).control(0, 1, 1, 64, 127).noteOff(0, 2, 1, 60);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 2, 0)[0], kKeyOff);
}

// The plain choice gives a MIDI channel back the XM channel it used last; the tail policy takes
// the one silent longest (never used first), within the channel mask.
TEST(ReleaseTails, TakesTheChannelSilentLongest) {
  Song song = extSong(with({Ext::ReleaseTails}));
  song.settings->cflags[0] = 0b0111;
  for (int i = 0; i < 5; ++i) song.noteOn(0, 4 * i, 1, 60 + i).noteOff(0, 4 * i + 2, 1, 60 + i);
  song.noteOn(0, 30, 1, 70).noteOn(0, 30, 1, 71).noteOff(0, 31, 1, 70);  // 1 and 2 freed
  song.noteOn(0, 40, 1, 72);
  ASSERT_TRUE(song.convert());
  std::vector<int> channels;
  for (int r : {0, 4, 8, 12, 16}) {
    for (int e = 0; e < 4; ++e) {
      if (song.cell(0, r, e)[0] != 0 && song.cell(0, r, e)[0] != kKeyOff) channels.push_back(e);
    }
  }
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(song.cell(0, 30, 2)[0], 71);  // 0 is taken by 70 in the same row
  EXPECT_EQ(song.cell(0, 40, 1)[0], 73);  // 1 ended at row 18, 0 at row 31
}

TEST(ReleaseTails, TailChannelsWidenAuto) {
  Extensions x;
  x.set(Ext::TailChannels, 3);
  Song song = extSong(x, 0);
  song.noteOn(0, 0, 1, 60).noteOn(0, 0, 1, 64).noteOn(0, 0, 1, 67);
  EXPECT_EQ(song.conv().requiredChannels(), 8);  // 4 for the notes, 3 more, kept even
  x.set(Ext::TailChannels, 30);
  Song wide = extSong(x, 0);
  wide.noteOn(0, 0, 1, 60);
  EXPECT_EQ(wide.conv().requiredChannels(), 32);
}

TEST(BendRange, RegisteredParameterZeroSetsTheRange) {
  BendRange b;
  EXPECT_EQ(b.rangeCents(1), 200);
  b.controller(1, 6, 12);  // no parameter selected yet: ignored
  EXPECT_EQ(b.rangeCents(1), 200);
  b.controller(1, 101, 0);
  b.controller(1, 100, 0);
  b.controller(1, 6, 12);
  b.controller(1, 38, 50);
  EXPECT_EQ(b.rangeCents(1), 1250);
  EXPECT_EQ(b.target(1, 0x7F, 0x7F), 800);  // 12.5 semitones less 1/8192
  EXPECT_EQ(b.target(1, 0, 0), -800);
  EXPECT_EQ(b.rangeCents(2), 200);
  b.controller(1, 101, 127);  // the null parameter: data entry goes nowhere
  b.controller(1, 100, 127);
  b.controller(1, 6, 3);
  b.controller(1, 101, 0);
  b.controller(1, 100, 0);
  b.controller(1, 99, 1);  // a non-registered parameter deselects the registered one
  b.controller(1, 6, 5);
  EXPECT_EQ(b.rangeCents(1), 1250);
  b.controller(1, 101, 0);
  b.controller(1, 100, 0);
  b.controller(1, 121, 0);  // reset all controllers: no parameter selected, range kept
  b.controller(1, 6, 7);
  EXPECT_EQ(b.rangeCents(1), 1250);
}

// For every speed and range the slides add up to the bent pitch: within 1/16 semitone after two
// rows wherever portamento moves (speed 2 and up), exactly after three; at speed 1 fine slides
// of 60 units a row get there.
TEST(BendRange, SlidesReachTheBentPitchAtEverySpeedAndRange) {
  for (int speed = 1; speed <= 31; ++speed) {
    for (int range = 1; range <= 24; ++range) {
      int goal = static_cast<int>(std::lround(8191.0 / 8192 * range * kUnitsPerSemitone));
      for (int sign : {1, -1}) {
        int pitch = 0, rows = 0;
        std::vector<int> path;
        while (pitch != sign * goal && rows < 100) {
          Slide s = slideToward(sign * goal - pitch, speed);
          ASSERT_NE(s.effect, 0);
          ASSERT_LE(s.parameter, 0xFF);
          pitch += s.moved;
          path.push_back(pitch);
          ++rows;
        }
        ASSERT_EQ(pitch, sign * goal) << "speed " << speed << " range " << range;
        int within = speed == 1 ? (goal + 59) / 60 + 1 : 2;
        ASSERT_LE(std::abs(path[std::min<int>(within, rows) - 1] - sign * goal), 4)
            << "speed " << speed << " range " << range;
        EXPECT_LE(rows, speed == 1 ? within + 1 : 3);
      }
    }
  }
}

TEST(BendRange, WheelWithTwelveSemitonesAtSpeedThree) {
  Song song = extSong(with({Ext::BendRange}));
  song.tempo(0, 0, 1000);  // speed 3, BPM 125
  song.control(0, 0, 1, 101, 0).control(0, 0, 1, 100, 0).control(0, 0, 1, 6, 12);
  song.noteOn(0, 0, 1, 60).wheel(0, 2, 1, 16383).wheel(0, 6, 1, 8192);
  ASSERT_TRUE(song.convert());
  // 12 semitones less 1/8192 is 768 units: 2 ticks of 4 x 96.
  EXPECT_EQ(song.cell(0, 2, 0)[3], 1);
  EXPECT_EQ(song.cell(0, 2, 0)[4], 96 + 1);
  EXPECT_EQ(song.cell(0, 6, 0)[3], 2);
  EXPECT_EQ(song.cell(0, 6, 0)[4], 96 + 1);
}

// A note-on after its row's start keeps its lateness in ticks as EDx (1/8 rows: speed 4).
TEST(NoteDelay, LateNotesGetTheirTicks) {
  ScratchDir dir;
  for (int roundDown : {0, 1}) {
    SmfTrack track = {{0, smf::tempo(500000)}, {0, {0xC0, 0}}};
    uint32_t last = 0;
    for (uint32_t t : {48u + 12, 96u + 20, 144u - 8, 192u + 40}) {
      track.push_back({t - last, {0x90, 60, 100}});
      track.push_back({0, {0x80, 60, 0}});
      last = t;
    }
    track.push_back({0, smf::endOfTrack()});
    std::string path = dir.file("late.mid");
    SmfBuilder().format(1).division(96).track(track).write(path);
    Song song = extSong(with({Ext::NoteDelay}));
    song.settings->quantize = 3;
    song.settings->roundDown = static_cast<int16_t>(roundDown);
    song.midi = std::make_unique<MIDIfile>(*song.settings, with({Ext::NoteDelay}));
    ASSERT_TRUE(song.midi->load(path.c_str()));
    ASSERT_TRUE(song.convert());
    ASSERT_EQ(song.headerField(XmModuleHeader::kTempo), 4);
    auto delay = [&](int row) {
      Cell c = song.cell(0, row, 0)[0] == 61 ? song.cell(0, row, 0) : song.cell(0, row, 1);
      return c[3] == 14 ? c[4] - 1 - 0xD0 : 0;
    };
    EXPECT_EQ(delay(1), 1);  // 12 of 48 ticks: a quarter of 4
    EXPECT_EQ(delay(2), 2);  // 20 of 48
    if (roundDown) {
      EXPECT_EQ(delay(2), 2);
      EXPECT_EQ(delay(4), 3);  // 40 of 48 ticks: 3.3
    } else {
      EXPECT_EQ(delay(3), 0);  // early notes move to their row
      EXPECT_EQ(delay(5), 0);  // 40 of 48 rounds to the next row, early
    }
  }
}

// Ten minutes with a tempo change every 20 seconds, between tempos the plain search rounds down:
// at every row the planned clock is within one tick of the MIDI time, and so is the clock the
// module's own effects give.
TEST(ExactTempo, NeverDriftsMoreThanOneTick) {
  const uint32_t division = 480;
  std::vector<TempoPoint> map;
  const double bpms[] = {128, 137.3, 90.5, 140.2, 60.1, 175, 133.33};
  double seconds = 0;
  uint32_t tick = 0;
  for (int i = 0; seconds < 600; ++i) {
    double bpm = bpms[i % 7];
    map.push_back({tick, static_cast<uint32_t>(std::lround(60e6 / bpm))});
    uint32_t span = static_cast<uint32_t>(20 * bpm / 60 * division) + 7;
    tick += span;
    seconds += span * 60.0 / bpm / division;
  }
  for (int quantize : {0, 2}) {
    uint32_t ticksPerPattern = division * (4u << quantize);
    std::size_t rows = static_cast<std::size_t>(tick) * 64 / ticksPerPattern + 64;
    for (int rate : {0, 44100}) {
      TempoPlan plan = planTempo(map, division, ticksPerPattern, rows, rate);
      ASSERT_EQ(plan.rows.size(), rows);
      for (std::size_t r = 0; r <= rows; ++r) {
        int bpm = plan.rows[std::min(r, rows - 1)].bpm;
        ASSERT_LE(std::abs(plan.moduleTime[r] - plan.midiTime[r]), tickSeconds(bpm, rate))
            << "row " << r << " quantize " << quantize << " rate " << rate;
      }
    }
  }
  // The whole conversion at 1/16: F effects where the plan changes, read back by a player's rules.
  Song song = extSong(with({Ext::ExactTempo}));
  song.settings->quantize = 2;
  song.midi = std::make_unique<MIDIfile>(*song.settings, with({Ext::ExactTempo}));
  song.midi->division = division;
  song.midi->ticksPerPattern = division * 16;
  song.midi->tempoMap = map;
  int patterns = static_cast<int>(tick / song.midi->ticksPerPattern) + 1;
  song.patterns(patterns).instrument(0).program(0, 0, 1, 0);
  for (int j = 0; j < patterns; ++j) song.noteOn(j, 0, 1, 60).noteOff(j, 32, 1, 60);
  ASSERT_TRUE(song.convert());
  Clock clock = moduleClock(song);
  TempoPlan plan = planTempo(map, division, division * 16, patterns * 64, 0);
  for (std::size_t r = 0; r < clock.bpm.size(); ++r) {
    ASSERT_LE(std::abs(clock.start[r] - plan.midiTime[r]), 2.5 / clock.bpm[r]) << "row " << r;
  }
  EXPECT_GT(clock.start.back(), 600);
}

// Every steady tempo from 33 to 255 BPM in steps of 0.01, at every quantisation: the plan keeps
// the module within one tick of the MIDI time at every row, also where the speed the plain
// search gives would need a BPM above 254 (191.95 BPM at 1/64: speed 1, not 2 at BPM 254).
TEST(ExactTempo, EverySteadyTempoStaysWithinOneTick) {
  const uint16_t division = 96;
  for (int quantize = 0; quantize < 4; ++quantize) {
    uint32_t ticksPerPattern = division * (4u << quantize);
    for (int centi = 3300; centi <= 25500; ++centi) {
      auto micros = static_cast<uint32_t>(std::lround(60e6 / (centi / 100.0)));
      TempoPlan plan = planTempo({{0, micros}}, division, ticksPerPattern, 128, 0);
      for (std::size_t r = 0; r <= 128; ++r) {
        int bpm = plan.rows[std::min<std::size_t>(r, 127)].bpm;
        ASSERT_LE(std::abs(plan.moduleTime[r] - plan.midiTime[r]), tickSeconds(bpm, 0))
            << centi / 100.0 << " BPM, quantize " << quantize << ", row " << r;
      }
    }
  }
}

// A player that repeats the module keeps the tempo of its end: the first row sets speed and BPM
// again, even where they equal the header's defaults.
TEST(ExactTempo, TheFirstRowStatesSpeedAndBpm) {
  Song song = extSong(with({Ext::ExactTempo}));
  song.midi->division = 96;
  song.midi->ticksPerPattern = 96 * 16;
  song.midi->tempoMap = {{0, 500000}, {96 * 8, 1000000}};
  song.patterns(2).noteOn(0, 0, 1, 60).noteOff(0, 8, 1, 60);
  ASSERT_TRUE(song.convert());
  std::vector<int> firstRow;
  for (int e = 0; e < 4; ++e) {
    Cell c = song.cell(0, 0, e);
    if (c[3] == 15) firstRow.push_back(c[4] - 1);
  }
  std::sort(firstRow.begin(), firstRow.end());
  EXPECT_EQ(firstRow, (std::vector<int>{song.headerField(XmModuleHeader::kTempo),
                                        song.headerField(XmModuleHeader::kBpm)}));
}

// A quiet note faded in: at main volume 12 the curve gives it level 0, but the volume rises to
// 104 before it ends, so it plays from its start at the lowest volume and rises with the fade.
// A note that ends before any raise, or whose raise stays silent, is still lost.
TEST(VelocityCurve, AQuietNoteFadedInPlays) {
  Song song = extSong(with({Ext::VelocityCurve}));
  song.control(0, 0, 1, 7, 12).noteOn(0, 1, 1, 60, 100);
  song.control(0, 3, 1, 7, 20).control(0, 5, 1, 7, 104).noteOff(0, 9, 1, 60);
  song.noteOn(0, 10, 1, 62, 100).noteOff(0, 11, 1, 62).control(0, 12, 1, 7, 12);
  song.control(0, 13, 1, 7, 12).noteOn(0, 14, 1, 64, 100).control(0, 16, 1, 7, 14);
  song.noteOff(0, 18, 1, 64);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 1, 0)[0], 61);
  EXPECT_EQ(song.cell(0, 1, 0)[2], 0x11);
  EXPECT_EQ(song.cell(0, 5, 0)[2], 0x10 + gmLevel(100, 104, 127) / 2);
  EXPECT_EQ(song.conv().stats.notes, 2u);           // 60 and 62 (at volume 104)
  EXPECT_EQ(song.conv().stats.lostZeroVolume, 1u);  // 64: 14 stays silent
}

// Notes before a channel's first program change: lost without DefaultProgram (and counted as
// such), played with program 0's instrument with it. A program change to a program without an
// XI file still leaves the channel silent.
TEST(DefaultProgram, NotesBeforeTheFirstProgramChangePlayProgramZero) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Song song(4);
    song.midi = std::make_unique<MIDIfile>(*song.settings,
                                           on ? with({Ext::DefaultProgram}) : Extensions{});
    song.midi->blockAt(0);
    song.instrument(0).instrument(3);
    song.noteOn(0, 0, 2, 60).noteOff(0, 2, 2, 60).program(0, 4, 2, 3).noteOn(0, 4, 2, 62);
    song.noteOn(0, 0, 3, 64).program(0, 1, 3, 9).noteOn(0, 2, 3, 65);
    ASSERT_TRUE(song.convert());
    const ConvStats& s = song.conv().stats;
    EXPECT_EQ(song.cell(0, 0, 0)[1], on ? 1 : 0);
    EXPECT_EQ(s.notes, on ? 3u : 1u);
    EXPECT_EQ(s.lostNoInstrument, on ? 1u : 3u);  // 65 on channel 3 (program 9 has no file)
    EXPECT_EQ(s.lostBeforeProgram, on ? 0u : 2u);
    EXPECT_EQ(s.channelsBeforeProgram, on ? 0 : 0b110);
  }
}
