// The Format0 extension's reader stage: a format 0 file reads as the format 1 file that splits
// its track by channel, and a RIFF RMID file as the MIDI file in its data chunk.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "scratch.h"

namespace {
Extensions format0On() {
  Extensions x;
  x.set(Ext::Format0, 1);
  return x;
}

// Two channels interleaved under running status, with the meta events a sequencer writes.
SmfTrack format0Track() {
  return {{0, smf::trackName("Format Zero Song")},
          {0, smf::tempo(500000)},
          {0, {0xC1, 4}},
          {0, {0x90, 60, 100}},
          {0, {0x91, 48, 90}},
          {10, {0xB0, 7, 80}},
          {14, {0x90, 64, 70}},  // running status after a channel 1 message: channel 1 again
          {24, {0x80, 60, 0}},
          {0, smf::sysex({0x7E, 0x7F, 0x09, 0x01, 0xF7})},
          {5, {0x81, 48, 0}},
          {43, smf::tempo(400000)},
          {0, {0x80, 64, 0}},
          {96, smf::endOfTrack()}};
}

// The same song as the split describes it: meta and system events first, then one track per
// channel in channel order, each ending where the original ended.
Bytes splitByHand() {
  SmfTrack meta = {{0, smf::trackName("Format Zero Song")},
                   {0, smf::tempo(500000)},
                   {48, smf::sysex({0x7E, 0x7F, 0x09, 0x01, 0xF7})},
                   {48, smf::tempo(400000)},
                   {96, smf::endOfTrack()}};
  SmfTrack first = {{0, {0x90, 60, 100}}, {10, {0xB0, 7, 80}}, {14, {0x90, 64, 70}},
                    {24, {0x80, 60, 0}},  {53, {0x80, 64, 0}}, {96, smf::endOfTrack()}};
  SmfTrack second = {{0, {0xC1, 4}}, {0, {0x91, 48, 90}}, {53, {0x81, 48, 0}},
                     {139, smf::endOfTrack()}};
  return SmfBuilder().format(1).track(meta).track(first).track(second).bytes();
}

Bytes rmid(const Bytes& midi) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
  auto chunk = [&out](const char* tag, const Bytes& data) {
    out.insert(out.end(), tag, tag + 4);
    for (int shift = 0; shift < 32; shift += 8) {
      out.push_back(static_cast<uint8_t>(data.size() >> shift));
    }
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
  };
  chunk("LIST", {'I', 'N', 'F', 'O', 'x'});  // odd length: padded
  chunk("data", midi);
  uint32_t size = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

class Format0Test : public ::testing::Test {
protected:
  Format0Test() : settings(std::make_unique<ConvSettings>()) {
    setStartupSettings(*settings);
    settings->quantize = 2;
    settings->channels = 4;
    settings->drumChan = 0;
    settings->optimization = 0;
    for (int p = 0; p < kPrograms; ++p) setField(settings->inst[p], "program.xi");
  }
  std::unique_ptr<MIDIfile> load(const Bytes& bytes, const Extensions& x, bool expectOk = true) {
    std::string path = dir.file("song.mid");
    writeFileBytes(path, bytes);
    auto midi = std::make_unique<MIDIfile>(*settings, x);
    EXPECT_EQ(midi->load(path.c_str()), expectOk) << midiErrorText();
    return midi;
  }
  // The converted header and every cell of every pattern.
  std::vector<uint8_t> moduleImage(MIDIfile& midi) {
    ConvXM conv(midi, *settings);
    EXPECT_TRUE(conv.convert());
    std::vector<uint8_t> out(conv.header.bytes, conv.header.bytes + XmModuleHeader::kSize);
    for (const Pattern& p : conv.patterns) {
      auto* cells = reinterpret_cast<const uint8_t*>(p.cells.get());
      out.insert(out.end(), cells, cells + kRowsPerPattern * 4 * sizeof(PatternCell));
    }
    return out;
  }
  ScratchDir dir;
  std::unique_ptr<ConvSettings> settings;
};

TEST_F(Format0Test, ConvertsAsItsSplitFormat1File) {
  auto zero = load(SmfBuilder().format(0).track(format0Track()).bytes(), format0On());
  auto one = load(splitByHand(), Extensions{});
  EXPECT_EQ(moduleImage(*zero), moduleImage(*one));
  EXPECT_EQ(std::string(zero->songName, 16), "Format Zero Song");
  // The report tells the file as it is.
  EXPECT_EQ(zero->stats->format, 0u);
  EXPECT_EQ(zero->stats->tracks, 1u);
  EXPECT_EQ(zero->stats->notes, one->stats->notes);
  EXPECT_EQ(zero->stats->tempo, 2u);
}

TEST_F(Format0Test, RmidUnwrapsToItsDataChunk) {
  Bytes song = SmfBuilder().format(0).track(format0Track()).bytes();
  auto wrapped = load(rmid(song), format0On());
  auto plain = load(song, format0On());
  EXPECT_EQ(moduleImage(*wrapped), moduleImage(*plain));
  auto wrappedOne = load(rmid(splitByHand()), format0On());
  EXPECT_EQ(moduleImage(*wrappedOne), moduleImage(*plain));
}

// Off, both stay refused as before; on, format 2 and damaged files fail as the reader fails.
TEST_F(Format0Test, RefusalsAndFailures) {
  Bytes song = SmfBuilder().format(0).track(format0Track()).bytes();
  load(song, Extensions{}, false);
  EXPECT_EQ(midiError(), kMidiNotFormat1);
  EXPECT_STREQ(midiErrorText(), "The MIDI file is not a format 1 MIDI file");
  load(rmid(song), Extensions{}, false);
  EXPECT_EQ(midiError(), kMidiNotMidi);

  load(SmfBuilder().format(2).track(format0Track()).bytes(), format0On(), false);
  EXPECT_EQ(midiError(), kMidiNotFormat1);
  Bytes notRmid = rmid(song);
  std::memcpy(notRmid.data() + 8, "WAVE", 4);
  load(notRmid, format0On(), false);
  EXPECT_EQ(midiError(), kMidiNotMidi);

  for (std::size_t cut = 14; cut < song.size(); cut += 7) {
    load(Bytes(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(cut)), format0On(), false);
    EXPECT_EQ(midiError(), kMidiTrackExpected) << "cut at " << cut;
  }
  SmfTrack unknown = {{0, {0x90, 60, 100}}, {0, smf::meta(0x60, {1})}, {0, smf::endOfTrack()}};
  load(SmfBuilder().format(0).track(unknown).bytes(), format0On(), false);
  EXPECT_EQ(midiError(), kMidiUnknownMeta);
  SmfTrack system = {{0, {0x90, 60, 100}}, {0, {0xF4}}, {0, smf::endOfTrack()}};
  load(SmfBuilder().format(0).track(system).bytes(), format0On(), false);
  EXPECT_EQ(midiError(), kMidiUnknownEvent);
}

// A format 1 file reads the same with the extension as without it.
TEST_F(Format0Test, Format1FilesAreUntouched) {
  auto on = load(splitByHand(), format0On());
  auto off = load(splitByHand(), Extensions{});
  EXPECT_EQ(moduleImage(*on), moduleImage(*off));
  EXPECT_EQ(on->stats->format, 1u);
  EXPECT_EQ(on->stats->tracks, 3u);
}
}  // namespace
