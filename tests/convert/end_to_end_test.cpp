// From a MIDI file to a module that real players load: read, convert (with and without Auto
// channels and pattern sharing), write, and load the result in libopenmpt and libxmp with the
// counts that the converter reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "module_check.h"
#include "scratch.h"
#include "xi_builder.h"

namespace {

// Four bars of piano, bass and drums over four 1/16 patterns, as a sequencer writes them: a
// conductor track with name, meter and tempo, then one track per instrument.
Bytes demoSong() {
  SmfTrack conductor = {{0, smf::trackName("Demo Song")},
                        {0, smf::timeSignature(4, 2)},
                        {0, smf::tempo(500000)},
                        {96 * 8, smf::tempo(400000)},
                        {0, smf::endOfTrack()}};
  SmfTrack piano = {{0, smf::trackName("Piano")}, {0, {0xC0, 0}}, {0, {0xB0, 10, 40}},
                    {0, {0xB0, 7, 100}}};
  SmfTrack bass = {{0, smf::trackName("Bass")}, {0, {0xC1, 33}}, {0, {0xB1, 10, 90}}};
  SmfTrack drums = {{0, smf::trackName("Drums")}};
  uint32_t pianoGap = 0, bassGap = 0, drumGap = 0;
  for (int bar = 0; bar < 16; ++bar) {
    // Piano: a chord on beat 1 held for two beats, a melody note on beat 3.
    int root = 60 + (bar % 4) * 2;
    piano.push_back({pianoGap, {0x90, static_cast<uint8_t>(root), 90}});
    piano.push_back({0, {static_cast<uint8_t>(root + 4), 80}});
    piano.push_back({0, {static_cast<uint8_t>(root + 7), 80}});
    piano.push_back({190, {static_cast<uint8_t>(root), 0}});
    piano.push_back({0, {static_cast<uint8_t>(root + 4), 0}});
    piano.push_back({0, {static_cast<uint8_t>(root + 7), 0}});
    piano.push_back({2, {0x90, static_cast<uint8_t>(root + 12), 100}});
    piano.push_back({168, {0x80, static_cast<uint8_t>(root + 12), 0}});
    pianoGap = 24;
    // Bass: two notes per bar, a bend and modulation in the last bars of the song.
    bool bend = bar >= 12, vibrato = bar >= 14;
    bass.push_back({bassGap, {0x91, static_cast<uint8_t>(36 + (bar % 4) * 2), 110}});
    if (bend) bass.push_back({48, {0xE1, 0, 72}});
    if (vibrato) bass.push_back({24, {0xB1, 1, 64}});
    uint32_t held = 180 - (bend ? 48 : 0) - (vibrato ? 24 : 0);
    bass.push_back({held, {0x81, static_cast<uint8_t>(36 + (bar % 4) * 2), 0}});
    if (bend) bass.push_back({0, {0xE1, 0, 64}});
    if (vibrato) bass.push_back({0, {0xB1, 1, 0}});
    bass.push_back({12, {0x91, 43, 100}});
    bass.push_back({168, {0x81, 43, 0}});
    bassGap = 24;
    // Drums: kick on 1 and 3, snare on 2 and 4, a hi-hat on every eighth, a crash that the kit
    // has no sample for on the first beat of every fourth bar.
    for (int eighth = 0; eighth < 8; ++eighth) {
      Bytes hit = {0x99, 42, 70};
      drums.push_back({drumGap, hit});
      if (eighth % 4 == 0) drums.push_back({0, {36, 120}});
      if (eighth % 4 == 2) drums.push_back({0, {38, 110}});
      if (eighth == 0 && bar % 4 == 0) drums.push_back({0, {49, 100}});
      drums.push_back({24, {42, 0}});
      if (eighth % 4 == 0) drums.push_back({0, {36, 0}});
      if (eighth % 4 == 2) drums.push_back({0, {38, 0}});
      drumGap = 24;
    }
  }
  piano.push_back({0, smf::endOfTrack()});
  bass.push_back({0, smf::endOfTrack()});
  drums.push_back({0, smf::endOfTrack()});
  return SmfBuilder().division(96).track(conductor).track(piano).track(bass).track(drums).bytes();
}

class EndToEnd : public ::testing::Test {
protected:
  EndToEnd() : settings(std::make_unique<ConvSettings>()) {
    setStartupSettings(*settings);
    settings->quantize = 2;
    writeFileBytes(dir.file("demo.mid"), demoSong());
    writeXi(dir.file("piano.xi"), xiInstrument("Piano", 2000));
    writeXi(dir.file("bass.xi"), xiInstrument("Bass", 1500));
    std::array<uint8_t, 96> keys{};
    keys[36] = 1;
    keys[38] = 2;
    keys[42] = 3;
    writeXi(dir.file("kit.xi"),
            xiDrumKit("Kit", {xiSample("unused", 300), xiSample("kick", 800, 3),
                              xiSample("snare", 700, 5), xiSample("hat", 400, 7)},
                      keys));
    setField(settings->inst[0], dir.file("piano.xi"));
    setField(settings->inst[33], dir.file("bass.xi"));
    setField(settings->drumInst, dir.file("kit.xi"));
    settings->drumChan = 10;
  }

  // Reads, converts and writes the demo song; the converter stays for the test to inspect.
  void convertAndWrite() {
    midi = std::make_unique<MIDIfile>(*settings);
    ASSERT_TRUE(midi->load(dir.file("demo.mid").c_str())) << midiErrorText();
    ASSERT_LE(midi->patternCount(), 255);
    conv = std::make_unique<ConvXM>(*midi, *settings);
    if (settings->channels == 0) {
      settings->channels = conv->requiredChannels();
      ASSERT_GT(settings->channels, 0) << convErrorText();
    }
    ASSERT_TRUE(conv->convert()) << convErrorText();
    ASSERT_TRUE(conv->writeXM(dir.file("demo.xm").c_str())) << convErrorText();
  }

  ModuleCounts reported() const {
    return {settings->channels, conv->stats.patterns, conv->stats.length, conv->stats.instruments,
            1 + 1 + 4};
  }

  ScratchDir dir;
  std::unique_ptr<ConvSettings> settings;
  std::unique_ptr<MIDIfile> midi;
  std::unique_ptr<ConvXM> conv;
};

}  // namespace

TEST_F(EndToEnd, AutoChannelsWithEveryOptimisation) {
  convertAndWrite();
  const ConvStats& s = conv->stats;
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(s.patterns, 3);  // bars 5-8 and 9-12 are the same pattern
  EXPECT_EQ(s.instruments, 3);
  EXPECT_EQ(s.lostDrums, 4u);
  EXPECT_EQ(s.lostNoInstrument + s.lostRange + s.lostZeroVolume + s.lostChannels, 0u);
  EXPECT_EQ(s.notes, midi->stats->notes - 4);
  EXPECT_EQ(settings->channels % 2, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(conv->header.bytes + 17), 9), "Demo Song");
  EXPECT_EQ(conv->header.get(XmModuleHeader::kTempo), 2);
  EXPECT_EQ(conv->header.get(XmModuleHeader::kBpm), 40);
  EXPECT_EQ(s.drumSampleUsed[0], 0);
  EXPECT_TRUE(moduleFileMatches(dir.file("demo.xm"), reported(), 4.0));
}

TEST_F(EndToEnd, FixedChannelsWithoutOptimisation) {
  settings->channels = 12;
  settings->optimization = 0;
  convertAndWrite();
  EXPECT_EQ(conv->stats.patterns, conv->stats.length);
  EXPECT_EQ(conv->header.get(XmModuleHeader::kChannels), 12);
  EXPECT_TRUE(moduleFileMatches(dir.file("demo.xm"), reported(), 4.0));
}

// With two channels most notes find no channel; the module still loads with what was placed.
TEST_F(EndToEnd, TooFewChannelsLosesNotesOnly) {
  settings->channels = 2;
  convertAndWrite();
  EXPECT_GT(conv->stats.lostChannels, 0u);
  EXPECT_EQ(conv->stats.notes + conv->stats.lostChannels + conv->stats.lostDrums,
            midi->stats->notes);
  EXPECT_TRUE(moduleFileMatches(dir.file("demo.xm"), reported(), 4.0));
}
