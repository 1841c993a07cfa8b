// The General MIDI set in use: songs that play all 128 programs and the drum keys, converted
// with the patch file tolvan-sf2xi wrote, have no undefined program and load in both players.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "module_check.h"
#include "scratch.h"
#include "storage/patch_file.h"
#include "platform/byte_io.h"

namespace fs = std::filesystem;

namespace {
const char* const kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Fifteen melodic channels take the programs first, first + 2, ... in turn (channel 10 is the
// drums); each program plays one note of an eighth. The drum track plays keys 35 to 81. (An XM
// holds at most 127 instruments, so one song takes half the programs.)
Bytes halfTheProgramsSong(int first) {
  SmfBuilder song;
  song.division(96).track({{0, smf::tempo(500000)}, {0, smf::endOfTrack()}});
  int channels[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
  for (int t = 0; t < 15; t++) {
    uint8_t ch = static_cast<uint8_t>(channels[t]);
    SmfTrack track;
    for (int p = first + 2 * t; p < 128; p += 30) {
      uint8_t key = static_cast<uint8_t>(48 + p % 24);
      track.push_back({0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(p)}});
      track.push_back({0, {static_cast<uint8_t>(0x90 | ch), key, 100}});
      track.push_back({48, {static_cast<uint8_t>(0x80 | ch), key, 0}});
    }
    track.push_back({0, smf::endOfTrack()});
    song.track(track);
  }
  SmfTrack drums;
  for (uint8_t key = 35; key <= 81; key++) {
    drums.push_back({0, {0x99, key, 100}});
    drums.push_back({24, {0x89, key, 0}});
  }
  drums.push_back({0, smf::endOfTrack()});
  song.track(drums);
  return song.bytes();
}

// Converts the song with the set's patch file and checks the report and the module.
void convertSong(const ScratchDir& dir, const Bytes& song) {
  writeFileBytes(dir.file("song.mid"), song);
  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  ASSERT_TRUE(ReadPatchFile(dir.file("gm/gm.mxp"), *settings));
  MIDIfile midi(*settings);
  ASSERT_TRUE(midi.load(dir.file("song.mid").c_str()));
  ConvXM conv(midi, *settings);
  int16_t width = conv.requiredChannels();
  ASSERT_GT(width, 0) << convError();
  settings->channels = width;
  ASSERT_TRUE(conv.convert()) << convError();

  EXPECT_EQ(conv.stats.undefinedPrograms[0], 0)
      << "program " << conv.stats.undefinedPrograms[0] - 1 << " is undefined";
  EXPECT_EQ(conv.stats.lostNoInstrument, 0u);
  std::vector<uint8_t> kit = readFileBytes(dir.file("gm/drums.xi"));
  uint32_t silentDrums = 0;
  for (int key = 35; key <= 81; key++) silentDrums += kit[66 + key] == 0;
  EXPECT_EQ(conv.stats.lostDrums, silentDrums);
  EXPECT_EQ(conv.stats.notes, 64u + 47 - silentDrums);
  EXPECT_EQ(conv.stats.instruments, 65);

  ASSERT_TRUE(conv.writeXM(dir.file("song.xm").c_str())) << convError();
  ModuleReport report = inspectModuleFile(dir.file("song.xm"), 4.0);
  EXPECT_TRUE(report.openmpt.loaded && report.openmpt.rendered) << report.openmpt.error;
  EXPECT_TRUE(report.xmp.loaded && report.xmp.rendered) << report.xmp.error;
  EXPECT_EQ(report.openmpt.counts.instruments, 65);
  EXPECT_EQ(report.xmp.counts.instruments, 65);
}
}  // namespace

TEST(Sf2xiConvert, EveryProgramDefinedAndTheModuleLoads) {
  if (!fs::exists(kTimGM6mb)) GTEST_SKIP() << "TimGM6mb (timgm6mb-soundfont) is not installed";
  ScratchDir dir;
  std::string cmd =
      std::string("'") + SF2XI_TOOL + "' '" + kTimGM6mb + "' '" + dir.file("gm") + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int first : {0, 1}) {
    SCOPED_TRACE(first == 0 ? "even programs" : "odd programs");
    convertSong(dir, halfTheProgramsSong(first));
  }
}
