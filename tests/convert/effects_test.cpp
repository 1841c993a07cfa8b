// Controller, pitch-wheel and tempo events as volume-column values and effects.
#include <gtest/gtest.h>

#include <functional>

#include "convert/speed_bpm.h"
#include "song.h"

namespace {

constexpr int kPan64 = 129;  // effect 8 with parameter 128, stored plus one

// A song with program 0 on MIDI channel 1 and one note (60, velocity 127) from row 0.
Song noteSong(int width = 4) {
  Song song(width);
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, 60);
  return song;
}

}  // namespace

TEST(Effects, PanOnASoundingNote) {
  Song song = noteSong();
  song.control(0, 2, 1, 10, 64).control(0, 4, 1, 10, 0).control(0, 6, 1, 10, 127);
  song.control(0, 8, 2, 10, 30);  // a MIDI channel without notes only changes its state
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0), (Cell{61, 1, 0x4F, 8, kPan64}));
  EXPECT_EQ(song.cell(0, 2, 0), (Cell{0, 0, 0, 8, kPan64}));
  EXPECT_EQ(song.cell(0, 4, 0), (Cell{0, 0, 0, 8, 1}));  // parameter 0 stored as 1
  EXPECT_EQ(song.cell(0, 6, 0), (Cell{0, 0, 0, 8, 255}));
  EXPECT_EQ(song.cell(0, 8, 1), (Cell{0, 0, 0, 0, 0}));
  EXPECT_EQ(song.conv().midiChannels[1].pan, 30);
}

TEST(Effects, PanFlagOffKeepsTheNoteOnPan) {
  Song song = noteSong();
  song.settings->pan = 0;
  song.control(0, 2, 1, 10, 10);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0)[3], 8);  // note-on pan is queued whatever the flag says
  EXPECT_EQ(song.cell(0, 2, 0), (Cell{0, 0, 0, 0, 0}));
}

TEST(Effects, PitchWheelPortamento) {
  Song song = noteSong();
  song.wheel(0, 2, 1, 16383).wheel(0, 4, 1, 8192).wheel(0, 6, 1, 8200).wheel(0, 8, 1, 0);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 2, 0), (Cell{0, 0, 0, 1, 17}));
  EXPECT_EQ(song.cell(0, 4, 0), (Cell{0, 0, 0, 2, 17}));
  EXPECT_EQ(song.cell(0, 6, 0), (Cell{0, 0, 0, 0, 0}));  // rounds to the same step
  EXPECT_EQ(song.cell(0, 8, 0), (Cell{0, 0, 0, 2, 17}));
  EXPECT_EQ(song.conv().midiChannels[0].pitch, -16);
}

// A note starts unbent and slides to the resting wheel in its first row; the pan waits for
// the next row with a free effect column.
TEST(Effects, NewNoteOnABentWheel) {
  Song song(4);
  song.instrument(0).program(0, 0, 1, 0).wheel(0, 0, 1, 8192 + 512).noteOn(0, 1, 1, 60);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 1, 0), (Cell{61, 1, 0x4F, 1, 2}));
  EXPECT_EQ(song.cell(0, 2, 0), (Cell{0, 0, 0, 8, kPan64}));
}

TEST(Effects, ModulationVibrato) {
  Song song = noteSong();
  song.control(0, 2, 1, 1, 64).control(0, 5, 1, 10, 64).control(0, 7, 1, 1, 0);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 1, 0), (Cell{0, 0, 0, 0, 0}));
  EXPECT_EQ(song.cell(0, 2, 0), (Cell{0, 0, 0, 4, 0x84}));
  EXPECT_EQ(song.cell(0, 3, 0), (Cell{0, 0, 0, 4, 0}));
  EXPECT_EQ(song.cell(0, 4, 0), (Cell{0, 0, 0, 4, 0}));
  EXPECT_EQ(song.cell(0, 5, 0), (Cell{0, 0, 0xB0, 8, kPan64}));
  EXPECT_EQ(song.cell(0, 6, 0), (Cell{0, 0, 0, 4, 0}));
  EXPECT_EQ(song.cell(0, 7, 0), (Cell{0, 0, 0, 0, 0}));
  EXPECT_EQ(song.cell(0, 8, 0), (Cell{0, 0, 0, 0, 0}));
}

TEST(Effects, ModulationParameters) {
  struct Case {
    int value, stored;
  };
  for (Case c : {Case{1, 2}, Case{15, 2}, Case{16, 0x22}, Case{64, 0x84}, Case{127, 0xE5}}) {
    Song song = noteSong();
    song.control(0, 2, 1, 1, c.value);
    ASSERT_TRUE(song.convert());
    EXPECT_EQ(song.cell(0, 2, 0), (Cell{0, 0, 0, 4, c.stored})) << c.value;
  }
}

// The vibrato of a channel's running notes; a note placed while modulation is on waits for the
// next modulation event.
TEST(Effects, ModulationReachesOnlyNotesAlreadySounding) {
  Song song(4);
  song.instrument(0).program(0, 0, 1, 0).control(0, 0, 1, 1, 64);
  song.noteOn(0, 0, 1, 60).noteOn(0, 3, 1, 64);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 1, 0), (Cell{0, 0, 0, 0, 0}));
  EXPECT_EQ(song.cell(0, 3, 0), (Cell{0, 0, 0, 4, 0x84}));
  EXPECT_EQ(song.cell(0, 3, 1), (Cell{65, 1, 0x4F, 8, kPan64}));
  EXPECT_EQ(song.cell(0, 4, 0), (Cell{0, 0, 0, 4, 0}));
  EXPECT_EQ(song.cell(0, 4, 1), (Cell{0, 0, 0, 0, 0}));
}

TEST(Effects, VolumeAndExpression) {
  Song song(4);
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, 60, 100);
  song.control(0, 2, 1, 7, 63);   // stored 64: velocity 101 * 64 >> 8 = 25
  song.control(0, 3, 1, 7, 63);   // no change: nothing written
  song.control(0, 4, 1, 11, 63);  // half again
  song.program(0, 0, 2, 0).control(0, 5, 2, 7, 63).noteOn(0, 6, 2, 50, 100);  // at a note-on
  song.settings->cflags[1] = 0b10;
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0)[2], 0x10 + 50);
  EXPECT_EQ(song.cell(0, 2, 0)[2], 0x29);
  EXPECT_EQ(song.cell(0, 3, 0)[2], 0);
  EXPECT_EQ(song.cell(0, 4, 0)[2], 0x10 + 12);
  EXPECT_EQ(song.cell(0, 6, 1)[2], 0x29);
  EXPECT_EQ(song.conv().xmChannels[0].volume, 25);
}

TEST(Effects, VolumeFlagsOff) {
  Song song(4);
  song.settings->volume = 0;
  song.settings->expression = 0;
  song.instrument(0).program(0, 0, 1, 0).control(0, 0, 1, 7, 0).control(0, 0, 1, 11, 0);
  song.noteOn(0, 1, 1, 60);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 1, 0)[2], 0x4F);
}

TEST(Effects, TempoSearch) {
  struct Case {
    int rows, speed, bpm;
  };
  const Case cases[] = {
      {480, 2, 40},  {1920, 1, 80}, {100, 12, 50}, {1001, 3, 125}, {765, 8, 255},
      // Tempos that no pair reaches get the nearest representable one.
      {26, 31, 33},  {25, 31, 33},  {0, 31, 33},   {6143, 1, 255}, {6144, 1, 255},
      {65535, 1, 255},
  };
  for (const Case& c : cases) {
    SpeedBpm t = findSpeedAndBpm(c.rows);
    EXPECT_EQ(t.speed, c.speed) << c.rows;
    EXPECT_EQ(t.bpm, c.bpm) << c.rows;
  }
}

// Every tempo in the searchable range gets an exact or nearest pair within the F effect's range.
TEST(Effects, TempoSearchCoversItsRange) {
  for (int rows = 26; rows <= 6143; ++rows) {
    SpeedBpm t = findSpeedAndBpm(rows);
    ASSERT_GE(t.speed, 1);
    ASSERT_LE(t.speed, 31);
    ASSERT_GE(t.bpm, 33);
    ASSERT_LE(t.bpm, 255);
    ASSERT_EQ(t.bpm, rows * t.speed / 24) << rows;
  }
}

TEST(Effects, TempoEventsInCells) {
  Song song(4);
  song.tempo(0, 0, 480).tempo(0, 8, 765).tempo(0, 16, 1920);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.headerField(XmModuleHeader::kTempo), 2);
  EXPECT_EQ(song.headerField(XmModuleHeader::kBpm), 40);
  EXPECT_EQ(song.cell(0, 0, 0), (Cell{0, 0, 0, 15, 3}));
  EXPECT_EQ(song.cell(0, 0, 1), (Cell{0, 0, 0, 15, 41}));
  EXPECT_EQ(song.cell(0, 0, 2), (Cell{0, 0, 0, 0, 0}));
  EXPECT_EQ(song.cell(0, 8, 0), (Cell{0, 0, 0, 15, 9}));
  EXPECT_EQ(song.cell(0, 8, 1), (Cell{0, 0, 0, 15, 255}));  // BPM 255 is written as 254
  EXPECT_EQ(song.cell(0, 16, 0), (Cell{0, 0, 0, 15, 2}));
  EXPECT_EQ(song.cell(0, 16, 1), (Cell{0, 0, 0, 15, 81}));
}

// Speed and BPM take the first free effect columns after the channel effects of the row.
TEST(Effects, TempoWaitsForFreeEffectColumns) {
  Song song(2);
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, 60).tempo(0, 0, 480);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.cell(0, 0, 0), (Cell{61, 1, 0x4F, 8, kPan64}));
  EXPECT_EQ(song.cell(0, 0, 1), (Cell{0, 0, 0, 15, 3}));
  EXPECT_EQ(song.cell(0, 1, 0), (Cell{0, 0, 0, 15, 41}));
}

TEST(Effects, TempoFlagOffStillSetsTheDefault) {
  Song song(4);
  song.settings->tempo = 0;
  song.tempo(0, 4, 1001).tempo(0, 8, 480);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.headerField(XmModuleHeader::kTempo), 3);
  EXPECT_EQ(song.headerField(XmModuleHeader::kBpm), 125);
  for (int r = 0; r < 64; ++r) EXPECT_EQ(song.cell(0, r, 0)[3], 0) << r;
}

TEST(Effects, DefaultTempoWithoutTempoEvents) {
  constexpr int kBpm[] = {160, 80, 53, 40};
  for (int q = 0; q < 4; ++q) {
    Song song(2);
    song.settings->quantize = static_cast<int16_t>(q);
    ASSERT_TRUE(song.convert());
    EXPECT_EQ(song.headerField(XmModuleHeader::kTempo), 2);
    EXPECT_EQ(song.headerField(XmModuleHeader::kBpm), kBpm[q]) << q;
  }
}

// Queued effects wait across pattern boundaries.
TEST(Effects, QueueWaitsAcrossPatterns) {
  Song song(1);
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 63, 1, 60);
  for (int v = 0; v < 12; ++v) song.control(0, 63, 1, 10, v * 8);
  song.patterns(2);
  ASSERT_TRUE(song.convert());
  // The grid merges the pan messages of one row into one entry with the last value.
  EXPECT_EQ(song.cell(0, 63, 0), (Cell{61, 1, 0x4F, 8, kPan64}));
  EXPECT_EQ(song.cell(1, 0, 0), (Cell{0, 0, 0, 8, 2 * 88 + 1}));
  EXPECT_EQ(song.cell(1, 1, 0), (Cell{0, 0, 0, 0, 0}));
}

// With its flag clear an event changes nothing in the patterns (the note-on's own pan aside).
TEST(Effects, EventFlagsOff) {
  struct Case {
    const char* name;
    int16_t ConvSettings::*flag;
    std::function<void(Song&)> event;
  };
  const Case cases[] = {
      {"pan", &ConvSettings::pan, [](Song& s) { s.control(0, 2, 1, 10, 5); }},
      {"volume", &ConvSettings::volume, [](Song& s) { s.control(0, 2, 1, 7, 20); }},
      {"expression", &ConvSettings::expression, [](Song& s) { s.control(0, 2, 1, 11, 20); }},
      {"pitch", &ConvSettings::pitch, [](Song& s) { s.wheel(0, 2, 1, 0); }},
      {"modulation", &ConvSettings::modulation, [](Song& s) { s.control(0, 2, 1, 1, 90); }},
      {"tempo", &ConvSettings::tempo, [](Song& s) { s.tempo(0, 2, 600); }},
  };
  for (const Case& c : cases) {
    for (int16_t on : {1, 0}) {
      Song song = noteSong();
      (*song.settings).*c.flag = on;
      c.event(song);
      ASSERT_TRUE(song.convert()) << c.name;
      bool changed = false;
      for (int r = 2; r < 64; ++r) {
        for (int e = 0; e < 4; ++e) changed |= song.cell(0, r, e) != Cell{0, 0, 0, 0, 0};
      }
      EXPECT_EQ(changed, on == 1) << c.name << " flag " << on;
    }
  }
}
