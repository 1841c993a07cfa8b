// Writes the seed corpora of the fuzz targets with the test builders: make_seeds DIR makes
// DIR/<target>/ with a few small, well-formed and slightly broken inputs for each target.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "sf2_fixture.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"
#include "xi_builder.h"
#include "xm/xi_file.h"

namespace fs = std::filesystem;

namespace {
struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A patch file and a settings file as the program itself writes them, from a filled record.
std::vector<Seed> writtenProfiles(const fs::path& scratch) {
  static ConvSettings s;
  setStartupSettings(s);
  for (int p = 0; p < kPrograms; p += 9) {
    setField(s.name[p], "Program " + std::to_string(p));
    setField(s.inst[p], "xi/p" + std::to_string(p) + ".xi");
  }
  setField(s.drumInst, "xi/drums.xi");
  s.cflags[0] = 0x0FFFFFFF;
  s.cflags[8] = 1;
  std::string patch = (scratch / "gm.mxp").string();
  std::string settings = (scratch / "TOLVAN.INI").string();
  WritePatchFile(patch, s);
  WriteSettingsFile(s, settings);
  return {{"written_patches.mxp", readFileBytes(patch)},
          {"written_settings.ini", readFileBytes(settings)}};
}

std::vector<Seed> profileSeeds(const fs::path& scratch) {
  uint32_t masks[16];
  for (int m = 0; m < 16; ++m) masks[m] = 0xFFFFFFFFu >> m;
  std::string handMade = PatchBuilder()
                             .raw("; made by hand")
                             .name(0, "Acoustic Grand Piano")
                             .inst(0, "  piano.xi")
                             .drumChan(0)
                             .raw("[Other]")
                             .set("Name0", "not this one")
                             .text();
  std::string crlf = SettingsBuilder().value("Quantize", 2).value("Channels", 31).text();
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
    crlf.insert(at, "\r");
  }
  std::vector<Seed> seeds = writtenProfiles(scratch);
  seeds.push_back({"hand_made.mxp", bytesOf(handMade)});
  seeds.push_back({"settings_masks.ini",
                   bytesOf(SettingsBuilder().masks(masks).patchConfigFile("my.mxp").text())});
  seeds.push_back({"settings_crlf.ini", bytesOf(crlf)});
  seeds.push_back({"both_sections.ini",
                   bytesOf(PatchBuilder().drumChan(99).drumInst("d.xi").text() +
                           SettingsBuilder().value("RoundDown", 7).set("Cflags1", "zz").text())});
  return seeds;
}

// The pipeline reads its settings from the header chunk's length field, which the loader skips:
// a few values there give seeds with other quantisations, rounding, channel masks and counts.
SmfBuilder withSettings(SmfBuilder b, uint32_t pick) { return b.headerLength(pick); }

// Sixteen channels of overlapping notes with every controller the converter turns into effects.
SmfBuilder busySong() {
  SmfTrack conductor = {{0, smf::trackName("Busy")}, {0, smf::tempo(400000)},
                        {384, smf::tempo(600000)}, {0, smf::endOfTrack()}};
  SmfBuilder b;
  b.track(conductor);
  for (uint8_t ch = 0; ch < 16; ++ch) {
    uint8_t key = static_cast<uint8_t>(36 + 3 * ch);
    SmfTrack t = {{0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(ch * 7)}},
                  {0, {static_cast<uint8_t>(0xB0 | ch), 7, 100}},
                  {0, {10, static_cast<uint8_t>(ch * 8)}},
                  {0, {11, 90}},
                  {0, {static_cast<uint8_t>(0x90 | ch), key, 100}},
                  {12, {static_cast<uint8_t>(key + 4), 90}},
                  {12, {static_cast<uint8_t>(0xE0 | ch), 0, 80}},
                  {6, {0, 30}},
                  {6, {static_cast<uint8_t>(0xB0 | ch), 1, 64}},
                  {24, {static_cast<uint8_t>(0x80 | ch), key, 0}},
                  {0, {static_cast<uint8_t>(key + 4), 0}},
                  {0, smf::endOfTrack()}};
    b.track(t);
  }
  return b;
}

// Game music: a loop marked by markers and controllers inside patterns, notes above the XM
// range, and drum keys the kit's further parts hold.
SmfBuilder gameSong() {
  SmfTrack conductor = {{0, smf::tempo(500000)},       {200, smf::text(0x06, "loopStart")},
                        {100, {0xB0, 111, 0}},         {500, smf::text(0x06, "loopEnd")},
                        {0, {0xB0, 116, 0}},           {60, {0xB0, 117, 0}},
                        {0, smf::endOfTrack()}};
  SmfTrack notes = {{0, {0xC0, 3}},      {0, {0x90, 110, 100}}, {48, {0x99, 39, 100}},
                    {0, {0x90, 127, 90}}, {96, {0x89, 39, 0}},  {0, {0x80, 110, 0}},
                    {300, {0x99, 45, 100}}, {200, {0x80, 127, 0}}, {0, smf::endOfTrack()}};
  return SmfBuilder().track(conductor).track(notes);
}

std::vector<Seed> midiSeeds() {
  SmfTrack single = {{0, {0x99, 36, 100}}, {96, {38, 100}}, {96, {0x89, 36, 0}},
                     {0, smf::endOfTrack()}};
  SmfTrack withSysex = {{0, smf::sysex({0x7E, 0x7F, 0x09, 0x01, 0xF7})},
                        {0, smf::text(0x05, "la")}, {0, {0x90, 60, 64}},
                        {48, smf::meta(0x7F, {0x00, 0x20, 0x29})}, {48, {60, 0}},
                        {0, smf::endOfTrack()}};
  // Sustain and sostenuto pedals, a bend range of 12 and a bend, a note between rows.
  SmfTrack pedals = {{0, {0xB0, 101, 0}}, {0, {100, 0}}, {0, {6, 12}}, {0, {0xC0, 1}},
                     {0, {0x90, 60, 100}}, {5, {0xB0, 64, 127}}, {7, {0x80, 60, 0}},
                     {3, {0x90, 60, 90}}, {0, {0xB0, 66, 127}}, {10, {0xE0, 0, 100}},
                     {20, {0xB0, 64, 0}}, {0, {66, 0}}, {0, {0x80, 60, 0}},
                     {0, smf::endOfTrack()}};
  std::vector<uint8_t> song = smf::sequencerStyleSong().bytes();
  return {
      {"sequencer_song.mid", song},
      {"sequencer_song_cut.mid", Bytes(song.begin(), song.begin() + song.size() / 2)},
      {"busy.mid", busySong().bytes()},
      {"busy_q3_down.mid", withSettings(busySong(), 0x07).bytes()},
      {"busy_masks.mid", withSettings(busySong(), 0x00550006).bytes()},
      {"busy_4_channels.mid", withSettings(busySong(), 0x01000006).bytes()},
      {"game_q0_all.mid", withSettings(gameSong(), 0x80).bytes()},
      {"game_q2_all.mid", withSettings(gameSong(), 0x82).bytes()},
      {"drums.mid", SmfBuilder().track(single).bytes()},
      {"sysex_meta.mid", SmfBuilder().division(480).track(withSysex).track(single).bytes()},
      {"no_tracks.mid", SmfBuilder().trackCount(0).bytes()},
      {"format0.mid", SmfBuilder().format(0).track(single).bytes()},
      // Bits 7 and 6 of the last length byte: every extension, or a choice of them.
      {"busy_extensions.mid", withSettings(busySong(), 0x00000086).bytes()},
      {"busy_some_extensions.mid", withSettings(busySong(), 0x00370046).bytes()},
      {"format0_extensions.mid", withSettings(SmfBuilder().format(0).track(pedals), 0x86).bytes()},
  };
}

std::vector<Seed> xiSeeds() {
  std::array<uint8_t, 96> keys{};
  for (int k = 0; k < 96; ++k) keys[k] = static_cast<uint8_t>(k % 6);
  std::vector<XiSampleDesc> six;
  for (int s = 0; s < 6; ++s) six.push_back(xiSample("drum" + std::to_string(s), 40 + 8 * s));
  XiDesc wide = xiInstrument("wide", 96);
  wide.samples[0].type = 0x11;  // 16-bit, forward loop
  XiDesc full = xiInstrument("sixteen", 8);
  for (int s = 1; s < 16; ++s) full.samples.push_back(xiSample("s" + std::to_string(s), 8));
  XiDesc none;
  none.name = "empty";
  std::vector<uint8_t> kit = buildXi(xiDrumKit("kit", six, keys));
  return {
      {"instrument.xi", buildXi(xiInstrument("piano", 64))},
      {"drum_kit.xi", kit},
      {"drum_kit_cut.xi", std::vector<uint8_t>(kit.begin(), kit.end() - 20)},
      {"wide.xi", buildXi(wide)},
      {"sixteen.xi", buildXi(full)},
      {"no_samples.xi", buildXi(none)},
      {"id_only.xi", std::vector<uint8_t>(kXiIdText, kXiIdText + 21)},
  };
}

// Small SoundFont banks: a mono and a stereo sample, melodic presets with a global zone, key and
// velocity ranges and a loop, and a drum kit; the same cut short.
std::vector<Seed> sf2Seeds() {
  FxBank b;
  FxSample mono, left, right;
  mono.data = fxSine(40, 200);
  mono.loopStart = 50;
  mono.loopEnd = 150;
  left.data = right.data = fxSine(30, 120);
  left.type = 4;
  left.link = 2;
  right.type = 2;
  right.link = 1;
  b.samples = {mono, left, right};
  b.instruments = {FxInstrument{"mono", {{{54, 1}}, {{43, fxRange(0, 60)}, {53, 0}}}},
                   FxInstrument{"pair", {{{17, uint16_t(-500)}, {53, 1}}, {{17, 500}, {53, 2}}}}};
  b.presets = {FxPreset{"melodic", 0, 0, {{{48, 20}}, {{44, fxRange(0, 90)}, {41, 0}}}},
               FxPreset{"stereo", 1, 0, {{{41, 1}}}}, FxPreset{"kit", 0, 128, {{{41, 1}}}}};
  std::vector<uint8_t> bank = buildSf2(b);
  return {{"bank.sf2", bank},
          {"cut.sf2", std::vector<uint8_t>(bank.begin(), bank.begin() + bank.size() / 2)}};
}

void writeSeeds(const fs::path& dir, const std::vector<Seed>& seeds) {
  fs::create_directories(dir);
  for (const Seed& s : seeds) writeFileBytes((dir / s.name).string(), s.bytes);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  fs::path root = argv[1];
  fs::path scratch = root / "scratch";
  fs::create_directories(scratch);
  std::vector<Seed> midi = midiSeeds();
  writeSeeds(root / "fuzz_midi", midi);
  writeSeeds(root / "fuzz_pipeline", midi);
  writeSeeds(root / "fuzz_scan", midi);
  writeSeeds(root / "fuzz_xi", xiSeeds());
  writeSeeds(root / "fuzz_profile", profileSeeds(scratch));
  writeSeeds(root / "fuzz_sf2", sf2Seeds());
  fs::remove_all(scratch);
  return 0;
}
