// The demo song, composed for this program: 16 bars in A minor over Am - F - C - G, with a
// square lead, a saw bass, a sine pad and drums; the tempo rises from 112 to 124 BPM at bar 9.
#include <array>

#include "demo_set.h"
#include "smf_writer.h"

namespace {
constexpr uint16_t kDivision = 96;  // ticks per quarter note
constexpr uint32_t kEighth = kDivision / 2;
constexpr uint32_t kBar = 4 * kDivision;
constexpr int kBars = 16;
constexpr int kLead = 1, kBass = 2, kPad = 3, kDrums = 10;

struct Step {
  int key;        // 0: rest
  int eighths;    // length
};
using Phrase = std::array<std::vector<Step>, 4>;  // four bars

const Phrase kPhraseA = {{
    {{76, 2}, {72, 1}, {74, 1}, {76, 2}, {81, 2}},
    {{79, 3}, {77, 1}, {76, 4}},
    {{72, 2}, {74, 1}, {76, 1}, {79, 2}, {76, 2}},
    {{74, 4}, {71, 2}, {67, 2}},
}};
const Phrase kPhraseB = {{
    {{81, 1}, {79, 1}, {76, 2}, {74, 2}, {72, 2}},
    {{77, 2}, {76, 2}, {72, 4}},
    {{79, 1}, {81, 1}, {84, 2}, {81, 2}, {79, 2}},
    {{76, 8}},
}};
// Chord of each bar of the four-bar cycle, and its bass root.
const std::array<std::array<int, 3>, 4> kChords = {{{57, 60, 64}, {53, 57, 60}, {55, 60, 64},
                                                    {55, 59, 62}}};
const std::array<int, 4> kRoots = {45, 41, 48, 43};

SmfTrackWriter conductor() {
  SmfTrackWriter t;
  t.trackName(0, "TOLVAN Demo Song");
  t.timeSignature(0, 4, 2);
  t.tempo(0, 60000000 / 112);
  t.tempo(8 * kBar, 60000000 / 124);
  return t;
}

// A bend up into the note (from a whole tone below) over its first quarter.
void bendIn(SmfTrackWriter& t, uint32_t at) {
  for (int i = 0; i <= 4; ++i) t.pitchWheel(at + i * kDivision / 4, kLead, 8192 - 4096 + i * 1024);
}

// A vibrato that grows over a long note and is taken back at its end.
void swellModulation(SmfTrackWriter& t, uint32_t at, uint32_t length) {
  for (int i = 1; i <= 4; ++i) t.controller(at + i * length / 6, kLead, 1, i * 20);
  t.controller(at + length, kLead, 1, 0);
}

SmfTrackWriter melody() {
  SmfTrackWriter t;
  t.trackName(0, "Melody");
  t.program(0, kLead, kLeadProgram);
  t.controller(0, kLead, 7, 100);
  t.controller(0, kLead, 10, 72);
  t.pitchWheel(0, kLead, 8192);
  for (int bar = 0; bar < kBars; ++bar) {
    const Phrase& phrase = bar < 8 ? kPhraseA : kPhraseB;
    uint32_t at = static_cast<uint32_t>(bar) * kBar;
    for (const Step& s : phrase[bar % 4]) {
      uint32_t length = s.eighths * kEighth;
      int key = (bar == 7 && s.key == 67) ? 69 : s.key;  // the first half ends on the tonic
      if (bar % 4 == 3 && s.eighths == 4) bendIn(t, at);
      if (s.eighths == 8) swellModulation(t, at, length);
      t.note(at, length - 6, kLead, key, bar % 2 == 0 ? 100 : 92);
      at += length;
    }
  }
  return t;
}

SmfTrackWriter bass() {
  SmfTrackWriter t;
  t.trackName(0, "Bass");
  t.program(0, kBass, kBassProgram);
  t.controller(0, kBass, 7, 112);
  t.controller(0, kBass, 10, 64);
  for (int bar = 0; bar < kBars; ++bar) {
    int root = kRoots[bar % 4];
    for (int e = 0; e < 8; ++e) {
      int key = (e == 3 || e == 7) ? root + 12 : root;
      t.note(bar * kBar + e * kEighth, kEighth - 8, kBass, key, e % 2 == 0 ? 110 : 84);
    }
  }
  return t;
}

SmfTrackWriter chords() {
  SmfTrackWriter t;
  t.trackName(0, "Chords");
  t.program(0, kPad, kPadProgram);
  t.controller(0, kPad, 10, 40);
  for (int i = 0; i <= 8; ++i) t.controller(i * kBar / 4, kPad, 7, 40 + i * 6);  // fade in
  for (int bar = 8; bar < kBars; ++bar) t.controller(bar * kBar, kPad, 10, 40 + (bar - 8) * 6);
  for (int i = 0; i < 4; ++i) t.controller(15 * kBar + i * kDivision, kPad, 11, 127 - i * 20);
  for (int bar = 0; bar < kBars; ++bar) {
    for (int key : kChords[bar % 4]) t.note(bar * kBar, kBar - 4, kPad, key, 80);
  }
  return t;
}

SmfTrackWriter drums() {
  SmfTrackWriter t;
  t.trackName(0, "Drums");
  t.controller(0, kDrums, 7, 110);
  t.controller(0, kDrums, 10, 64);
  for (int bar = 0; bar < kBars; ++bar) {
    uint32_t at = static_cast<uint32_t>(bar) * kBar;
    if (bar % 8 == 0) t.note(at, kEighth, kDrums, kCrash, 100);
    for (int beat = 0; beat < 4; ++beat) {
      t.note(at + beat * kDivision, kEighth / 2, kDrums, beat % 2 == 0 ? kKick : kSnare,
             beat % 2 == 0 ? 120 : 105);
    }
    for (int e = 0; e < 8; ++e) {
      bool open = bar % 4 == 3 && e == 7;
      t.note(at + e * kEighth, kEighth / 2, kDrums, open ? kOpenHat : kClosedHat,
             e % 2 == 0 ? 90 : 64);
    }
  }
  return t;
}
}  // namespace

std::vector<uint8_t> demoSongBytes() {
  return smfFile(kDivision, {conductor(), melody(), bass(), chords(), drums()});
}
