// A drum track read and converted for real, then written: with the drum optimisation only the
// samples that placed notes played keep their data, sample 0 (key-map value 0, "no drum")
// included among the dropped ones, and both players still load the kit with all its headers.
#include <algorithm>
#include <cstring>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "midi_builder.h"
#include "writer_fixture.h"
#include "platform/byte_io.h"

namespace {
// Kit of five samples: 0 is reachable by no key, 1 kick (36), 2 snare (38, never played),
// 3 closed hat (42), 4 crash (49, never played). Key 37 has no drum at all.
XiDesc fiveDrumKit() {
  std::array<uint8_t, 96> keys{};
  keys[36] = 1;
  keys[38] = 2;
  keys[42] = 3;
  keys[49] = 4;
  return xiDrumKit("Kit", {xiSample("zero", 300, 10), xiSample("kick", 800, 20),
                           xiSample("snare", 700, 30), xiSample("hat", 400, 40),
                           xiSample("crash", 900, 50)},
                   keys);
}

// Two bars: a piano note per beat on channel 1, kick and hat on channel 10, and one hit on key
// 37, which the kit maps to no sample.
Bytes drumSong() {
  SmfTrack piano = {{0, {0xC0, 0}}};
  SmfTrack drums;
  for (int beat = 0; beat < 8; ++beat) {
    piano.push_back({beat == 0 ? 0u : 24u, {0x90, 60, 100}});
    piano.push_back({72, {0x80, 60, 0}});
    drums.push_back({beat == 0 ? 0u : 48u, {0x99, static_cast<uint8_t>(beat % 2 ? 42 : 36), 100}});
    drums.push_back({48, {0x89, static_cast<uint8_t>(beat % 2 ? 42 : 36), 0}});
  }
  drums.push_back({0, {0x99, 37, 100}});
  drums.push_back({24, {0x89, 37, 0}});
  piano.push_back({0, smf::endOfTrack()});
  drums.push_back({0, smf::endOfTrack()});
  return SmfBuilder().division(96).track(piano).track(drums).bytes();
}

class DrumSongTest : public WriterTest {
protected:
  // Reads, converts with Auto channels and writes the song; answers the drum kit as written.
  WrittenInstrument convertAndWrite(int optimization) {
    std::string songPath = out.file("drums.mid");
    writeFileBytes(songPath, drumSong());
    writeXi(xiDir.file("piano.xi"), xiInstrument("Piano", 500));
    writeXi(xiDir.file("kit.xi"), kit);
    setField(settings->inst[0], xiDir.file("piano.xi"));
    setField(settings->drumInst, xiDir.file("kit.xi"));
    settings->drumChan = 10;
    settings->quantize = 2;
    settings->optimization = static_cast<int16_t>(optimization);
    settings->channels = 0;
    midi = std::make_unique<MIDIfile>(*settings);
    EXPECT_TRUE(midi->load(songPath.c_str())) << midiErrorText();
    conv = std::make_unique<ConvXM>(*midi, *settings);
    settings->channels = conv->requiredChannels();
    EXPECT_GT(settings->channels, 0) << convErrorText();
    EXPECT_TRUE(conv->convert()) << convErrorText();
    EXPECT_TRUE(write()) << convErrorText();
    EXPECT_EQ(conv->stats.lostDrums, 1u);
    EXPECT_TRUE(moduleFileMatches(target(), {settings->channels, conv->stats.patterns,
                                             conv->stats.length, conv->stats.instruments,
                                             1 + 5}));
    WrittenModule m = splitModule(written());
    EXPECT_TRUE(m.ok);
    auto isKit = [](const WrittenInstrument& i) {
      return i.header.size() == 263 && std::memcmp(i.header.data() + 4, "Kit", 4) == 0;
    };
    auto found = std::find_if(m.instruments.begin(), m.instruments.end(), isKit);
    if (found == m.instruments.end()) {
      ADD_FAILURE() << "no drum kit in the module";
      return {};
    }
    return *found;
  }

  XiDesc kit = fiveDrumKit();
};
}  // namespace

TEST_F(DrumSongTest, OnlyPlayedSamplesKeepTheirData) {
  WrittenInstrument drums = convertAndWrite(3);
  ASSERT_EQ(drums.sampleHeaders.size(), 5u);
  for (int s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    bool played = s == 1 || s == 3;
    Bytes expected = buildXiSampleHeader(kit.samples[s]);
    if (!played) {
      put32le(expected.data(), 0);
      std::fill(expected.begin() + 18, expected.end(), 0);
    }
    EXPECT_EQ(drums.sampleHeaders[s], expected);
  }
  Bytes data = kit.samples[1].data;
  data.insert(data.end(), kit.samples[3].data.begin(), kit.samples[3].data.end());
  EXPECT_EQ(drums.data, data);
}

TEST_F(DrumSongTest, WithoutTheOptimisationTheKitIsWhole) {
  WrittenInstrument drums = convertAndWrite(1);
  ASSERT_EQ(drums.sampleHeaders.size(), 5u);
  Bytes data;
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(drums.sampleHeaders[s], buildXiSampleHeader(kit.samples[s]));
    data.insert(data.end(), kit.samples[s].data.begin(), kit.samples[s].data.end());
  }
  EXPECT_EQ(drums.data, data);
}
