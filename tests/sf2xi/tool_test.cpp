// tolvan-sf2xi as a process: the General MIDI set from TimGM6mb (every XI loads in libopenmpt,
// notes match FluidSynth's pitch), the patch file, and the errors with their exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch.h"
#include "sf2_fixture.h"
#include "sound_font.h"
#include "platform/byte_io.h"

namespace fs = std::filesystem;

namespace {
// The tests that need this bank skip themselves when it is absent, except the one on damaged
// banks, which builds a small bank instead.
const char* const kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// One finished run of the tool. The code starts at -1, a value no normal exit can give, so a run
// that was killed can't pass for an expected exit code.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

// Makes one shell word of any text. Inside single quotes the shell takes everything literally
// except the quote itself, so each one closes the word, adds an escaped quote and reopens it: it's
// becomes 'it'\''s'. Folders with spaces or line breaks reach the tool intact this way.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool through the shell and waits for it. Both output streams go to fixed file names in
// the scratch folder, so the next run in the same folder overwrites them: they are read back
// before returning, and two runs at once must not share a folder through this helper.
ToolRun runTool(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::string cmd = "timeout 60 " + quote(SF2XI_TOOL);  // a hang fails with code 124
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " >" + quote(dir.file("stdout.txt")) + " 2>" + quote(dir.file("stderr.txt"));
  int status = std::system(cmd.c_str());
  ToolRun r;
  // system() gives a wait status, not an exit code; it has to be unpacked before it can be
  // compared with 0, 1 or 2.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFileText(dir.file("stdout.txt"));
  r.err = readFileText(dir.file("stderr.txt"));
  return r;
}

bool haveTimGM6mb() { return fs::exists(kTimGM6mb); }

// Loads the XI inside a one-instrument XM; answers libopenmpt's sample count (-1: not loaded).
int samplesLoaded(const std::vector<uint8_t>& xi) {
  // An XI can't be opened as a module by itself, so it is wrapped first. The result is compared
  // with the sample count in the XI's own header, which shows that libopenmpt kept all the
  // samples.
  std::vector<uint8_t> xm = xmAroundXi(xi);
  try {
    openmpt::module mod(xm);
    return mod.get_num_instruments() == 1 ? mod.get_num_samples() : -1;
  } catch (const std::exception&) {
    return -1;
  }
}
}  // namespace

TEST(Sf2xiTool, WritesTheWholeGeneralMidiSetThatLoadsInLibopenmpt) {
  if (!haveTimGM6mb()) GTEST_SKIP() << "TimGM6mb (timgm6mb-soundfont) is not installed";
  ScratchDir dir;
  // The space in the name is deliberate: the folder has to survive the command line and then
  // appear unchanged in the paths of the patch file.
  std::string out = dir.file("gm set");
  ToolRun r = runTool(dir, {kTimGM6mb, out});
  ASSERT_EQ(r.code, 0) << r.err;
  // The test reads the bank itself to get the preset names it expects in the output.
  SoundFont bank(kTimGM6mb);

  std::vector<std::string> patch = lines(readFileText(out + "/gm.mxp"));
  // Section line, 128 pairs of Name and Inst, DrumChan, DrumInst and TickRate make 260 lines, so
  // more than 260 means at least one further drum entry. It is an ASSERT because the fixed indices
  // below would otherwise read past the end.
  ASSERT_GT(patch.size(), 260u);
  EXPECT_EQ(patch[0], "[Patches]");
  EXPECT_EQ(patch[257], "DrumChan=10");
  EXPECT_EQ(patch[258], "DrumInst=" + out + "/drums.xi");
  EXPECT_EQ(patch[259], "TickRate=32");  // the envelope tick rate the set was built for
  for (int p = 0; p < 128; p++) {
    char file[16];
    std::snprintf(file, sizeof file, "gm%03d.xi", p);
    // The patch file holds at most 29 characters of a preset's name, while the XI's name field
    // holds 22, hence the second cut further down.
    std::string name = bank.findPreset(0, p)->name.substr(0, 29);
    // Program p takes two lines after the section line: program 5 is at indices 11 and 12, program
    // 127 at 255 and 256, just before DrumChan at 257.
    EXPECT_EQ(patch[1 + 2 * p], "Name" + std::to_string(p) + "=" + name);
    EXPECT_EQ(patch[2 + 2 * p], "Inst" + std::to_string(p) + "=" + out + "/" + file);

    std::vector<uint8_t> xi = readFileBytes(out + "/" + file);
    // 298 bytes is the XI header up to and including the two-byte sample count at 296. The checks
    // below index into it directly, so a shorter file has to stop the test here.
    ASSERT_GE(xi.size(), 298u) << file;
    EXPECT_EQ(std::string(xi.begin(), xi.begin() + 21), "Extended Instrument: ");
    // Only as many characters as the name has are compared; what fills the rest of the field is
    // not checked.
    EXPECT_EQ(std::string(xi.begin() + 21, xi.begin() + 21 + std::min<size_t>(name.size(), 22)),
              name.substr(0, 22));
    EXPECT_EQ(xi[43], 0x1A);
    // The format version, stored low byte first behind the 20-byte tracker name that follows the
    // 0x1A.
    EXPECT_EQ(get16le(xi.data() + 64), 0x0102);
    int count = get16le(xi.data() + 296);
    EXPECT_GE(count, 1) << file;
    EXPECT_LE(count, 16) << file;
    EXPECT_EQ(xi[266], 3) << file << ": volume envelope on, with sustain point";
    // An XI volume envelope has room for 12 points.
    EXPECT_LE(xi[258], 12);
    // The 96 bytes from offset 66 give the sample for each key, counted from 0, so a value equal
    // to the count would already name a sample that does not exist.
    for (int k = 0; k < 96; k++) EXPECT_LT(xi[66 + k], count) << file << " key " << k;
    EXPECT_EQ(samplesLoaded(xi), count) << file;
  }
  std::vector<uint8_t> kit = readFileBytes(out + "/drums.xi");
  ASSERT_GE(kit.size(), 298u);
  EXPECT_EQ(get16le(kit.data() + 296), 16);
  EXPECT_EQ(kit[266], 1) << "drums ring out: envelope on, no sustain point";
  EXPECT_EQ(samplesLoaded(kit), 16);
  // The key map is indexed by MIDI key here, and these three drums must play something other than
  // sample 0.
  EXPECT_NE(kit[66 + 36], 0);  // kick
  EXPECT_NE(kit[66 + 38], 0);  // snare
  EXPECT_NE(kit[66 + 42], 0);  // closed hi-hat
  EXPECT_NE(r.out.find("silent keys:"), std::string::npos);

  // The kit's parts and the further kits: each key names a file of the set, and the folder holds
  // nothing else.
  std::set<std::string> drumFiles{out + "/drums.xi"};
  // Index 260 is the first line after TickRate. From there on the number of lines depends on the
  // bank, so the entries are checked by their form and not by position.
  for (std::size_t i = 260; i < patch.size(); i++) {
    std::size_t eq = patch[i].find('=');
    ASSERT_NE(eq, std::string::npos) << patch[i];
    // The split is at the first equals sign, so a path that contains another one stays whole.
    std::string key = patch[i].substr(0, eq), file = patch[i].substr(eq + 1);
    EXPECT_TRUE(key.starts_with("DrumPart") || key.starts_with("DrumKit")) << patch[i];
    EXPECT_EQ(samplesLoaded(readFileBytes(file)), get16le(readFileBytes(file).data() + 296))
        << patch[i];
    // A set, because two keys may name the same file, and drums.xi is already in it. The folder
    // count below needs distinct files.
    drumFiles.insert(file);
  }
  EXPECT_NE(std::find(patch.begin(), patch.end(), "DrumKit16=" + out + "/drums-k16.xi"),
            patch.end()) << "TimGM6mb's Power kit";
  std::vector<std::string> entries = sortedEntries(out);
  // 129 is the 128 programs plus the patch file; the kit files are added from the set. A leftover
  // temporary file would make the count too high.
  EXPECT_EQ(entries.size(), 129u + drumFiles.size())
      << "128 programs, the kits, the patch file and nothing else";
}

namespace {
// Renders the note with a key-off after keyOffSeconds, at the converter's default tempo
// (speed 1, BPM 80: 32 ticks, and rows, per second).
std::vector<float> renderWithKeyOff(const std::string& xi, int key, double keyOffSeconds) {
  // The key-off can only fall on a row, and the fraction is dropped: 0.5 s gives row 16, exactly
  // 0.5 s, but 0.04 s gives 1.28, so row 1, about 0.031 s. Time windows in the tests must allow
  // for the earlier key-off.
  int row = static_cast<int>(keyOffSeconds * 32);
  // XM notes count from 1 where MIDI keys count from 0, hence key + 1.
  openmpt::module mod(xmAroundXi(readFileBytes(xi), key + 1, 1, 80, row));
  // Room for two seconds. The read returns the number of frames it really rendered, and the buffer
  // is cut to that when the module ends sooner.
  std::vector<float> mono(44100 * 2);
  mono.resize(mod.read(44100, mono.size(), mono.data()));
  return mono;
}

// Level of the window between two times in seconds. The sum is divided by the full window length
// even where the render has already ended, so missing frames count as silence. An empty window
// gives 0 and avoids a division by zero.
double rms(const std::vector<float>& x, double from, double to) {
  std::size_t a = static_cast<std::size_t>(from * 44100), b = static_cast<std::size_t>(to * 44100);
  double sum = 0;
  for (std::size_t i = a; i < b && i < x.size(); i++) sum += x[i] * x[i];
  return b > a ? std::sqrt(sum / (b - a)) : 0;
}
}  // namespace

// A key-off must not cut a note dead: melodic notes fade out after it, drums ring on.
TEST(Sf2xiTool, KeyOffReleasesMelodicNotesAndDrumsRingOut) {
  if (!haveTimGM6mb()) GTEST_SKIP() << "TimGM6mb (timgm6mb-soundfont) is not installed";
  ScratchDir dir;
  // --programs limits the melodic files only: drums.xi is still written, and the snare below is
  // read from it.
  ToolRun r = runTool(dir, {"--programs", "0,19", "--headroom", "0", kTimGM6mb, dir.file("gm")});
  ASSERT_EQ(r.code, 0) << r.err;

  std::vector<float> piano = renderWithKeyOff(dir.file("gm/gm000.xi"), 60, 0.5);
  // The level just before the key-off is the yardstick for the checks after it, so they don't
  // depend on how loud the bank is. The ASSERT that follows keeps a nearly silent render from
  // being judged by such ratios.
  double held = rms(piano, 0.4, 0.5);
  ASSERT_GT(held, 0.01);
  EXPECT_GT(rms(piano, 0.5, 0.55), 0.3 * held) << "the key-off does not cut the note";
  EXPECT_LT(rms(piano, 1.0, 1.2), 0.01 * held) << "the note has faded out";

  // The key-off comes after both windows, so this compares two moments of the same held note.
  std::vector<float> organ = renderWithKeyOff(dir.file("gm/gm019.xi"), 60, 1.6);
  EXPECT_GT(rms(organ, 1.4, 1.5), 0.5 * rms(organ, 0.4, 0.5)) << "sustains while held";

  // The key-off lands on row 1, about 31 ms, so the window from 60 ms lies wholly after it.
  std::vector<float> snare = renderWithKeyOff(dir.file("gm/drums.xi"), 38, 0.04);
  EXPECT_GT(rms(snare, 0.06, 0.1), 0.2 * rms(snare, 0.0, 0.04)) << "the drum rings on";
}

// A sustained note released 35 dB in 0.1 s (as FluidSynth plays many organs, brass and leads)
// falls 20 dB in libopenmpt when FluidSynth's does (58 ms), where FT2's fastest fadeout takes 7
// ticks (0.22 s).
TEST(Sf2xiTool, FastReleaseFallsTwentyDbWhenTheBanksDoes) {
  ScratchDir dir;
  FxBank b;
  FxSample s;
  s.data = fxSine(50, 22050);
  // The loop is 11000 frames, or 220 whole periods of 50 frames, so the sine runs on over the loop
  // point without a jump that would disturb the levels.
  s.loopStart = 11000;
  s.loopEnd = 22000;
  b.samples = {s};
  // Looped, full level while held, a release of 100 dB in 0.29 s (-2143 timecents).
  b.instruments = {FxInstrument{"organ", {{{54, 1}, {37, 0}, {38, uint16_t(-2143)}, {53, 0}}}}};
  b.presets = {FxPreset{"Organ", 0, 0, {{{41, 0}}}}};
  writeFileBytes(dir.file("b.sf2"), buildSf2(b));
  ToolRun r = runTool(dir, {dir.file("b.sf2"), dir.file("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  // 0.5 s is exactly row 16 at 32 rows a second, so the key-off is not rounded and the windows
  // below can be as short as 10 ms.
  std::vector<float> organ = renderWithKeyOff(dir.file("out/gm000.xi"), 60, 0.5);
  double held = rms(organ, 0.4, 0.5);
  ASSERT_GT(held, 0.001);
  // The bank's release runs at about 345 dB a second, so it has dropped some 3.4 dB, to about 0.67
  // of the level, by the end of these 10 ms. The limit of 0.5 leaves a margin.
  EXPECT_GT(rms(organ, 0.5, 0.51), 0.5 * held) << "not cut at the key-off";
  double at = rms(organ, 0.56, 0.57);  // 60-70 ms after the key-off; FluidSynth: -20 to -24 dB
  // As ratios, 0.1 is -20 dB and 0.04 is about -28 dB, so the two checks together enclose the fall
  // FluidSynth shows.
  EXPECT_LT(at, 0.1 * held);
  EXPECT_GT(at, 0.04 * held);
  // 0.001 is -60 dB, while the bank's own curve is only about 34 dB down at the start of this
  // window. The converted note is therefore expected to reach full silence sooner than the bank's.
  EXPECT_LT(rms(organ, 0.6, 0.7), 0.001 * held) << "silent when the release is 42 dB down";
}

// Covers a run over a patch file that already exists: entries of the programs asked for are
// replaced, and the user's other lines stay.
TEST(Sf2xiTool, ProgramSubsetAndPatchFileName) {
  ScratchDir dir;
  FxBank b;
  FxSample s;
  s.data = fxSine(50, 2000);
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{53, 0}}}}};
  for (int p : {0, 5, 9})
    b.presets.push_back(FxPreset{"Prog " + std::to_string(p), uint16_t(p), 0, {{{41, 0}}}});
  writeFileBytes(dir.file("b.sf2"), buildSf2(b));
  // The folder has to exist beforehand so that an older patch file can be placed in it.
  fs::create_directory(dir.file("out"));
  // Deliberately incomplete: a comment before the section, two names, one instrument and no
  // DrumInst or TickRate. The run has to fill in what is absent.
  writeFileText(dir.file("out/mine.mxp"),
                "; my own patches\n[Patches]\nName9=Old nine\nInst9=/x/old.xi\nName5=Old five\n"
                "DrumChan=0\n");
  // The list mixes a single program with a range, out of order, and includes program 1, which the
  // bank lacks. The plain patch file name is looked up inside the output folder.
  ToolRun r = runTool(
      dir, {"--programs", "5,0-1", "--patch-file", "mine.mxp", dir.file("b.sf2"), dir.file("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("out/gm000.xi")));
  EXPECT_TRUE(fs::exists(dir.file("out/gm005.xi")));
  EXPECT_FALSE(fs::exists(dir.file("out/gm009.xi")));
  EXPECT_FALSE(fs::exists(dir.file("out/drums.xi"))) << "the bank has no drum kit";
  EXPECT_FALSE(fs::exists(dir.file("out/gm.mxp")));
  EXPECT_NE(r.out.find("no preset in bank 0"), std::string::npos) << "program 1";
  std::vector<std::string> patch = lines(readFileText(dir.file("out/mine.mxp")));
  // The user's comment line, the section line, 256 program lines, DrumChan, DrumInst and TickRate:
  // 1 + 1 + 256 + 3 = 261.
  ASSERT_EQ(patch.size(), 261u);  // with the tick rate the set was built for
  EXPECT_EQ(patch[0], "; my own patches");
  auto has = [&](const std::string& line) {
    return std::find(patch.begin(), patch.end(), line) != patch.end();
  };
  EXPECT_TRUE(has("Name0=Prog 0"));
  EXPECT_TRUE(has("Inst0=" + dir.file("out/gm000.xi")));
  // A program that was asked for but has no preset gets an empty entry; it is not a reason for the
  // run to fail.
  EXPECT_TRUE(has("Name1="));
  EXPECT_TRUE(has("Name5=Prog 5")) << "a rebuilt program replaces its entry";
  EXPECT_TRUE(has("Name9=Old nine")) << "programs not built keep theirs";
  EXPECT_TRUE(has("Inst9=/x/old.xi"));
  EXPECT_TRUE(has("DrumChan=0"));
  EXPECT_TRUE(has("DrumInst="));
}

// Exit code 2 stands for a command line that is wrong in itself, and 1 for a run that fails on the
// bank or the output. So --kit 128 gives 2, being out of range, but --kit 8 gives 1, as only
// reading the bank shows that it is absent.
TEST(Sf2xiTool, ErrorsAndExitCodes) {
  ScratchDir dir;
  writeFileText(dir.file("text.sf2"), "hello, no RIFF here\n");
  FxBank b;
  FxSample s;
  s.data = fxSine(50, 2000);
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{53, 0}}}}};
  b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
  std::vector<uint8_t> good = buildSf2(b);
  writeFileBytes(dir.file("good.sf2"), good);
  // The first 200 bytes keep a valid start, so the chunk sizes promise more data than the file
  // holds.
  writeFileBytes(dir.file("cut.sf2"), std::vector<uint8_t>(good.begin(), good.begin() + 200));
  writeFileText(dir.file("afile"), "x");
  fs::create_directory(dir.file("o5"));
  // The link's target never exists. Writing to gm000.xi would otherwise create a file under
  // another name, so the tool is expected to refuse.
  fs::create_symlink("gone.xi", dir.file("o5/gm000.xi"));
  // The message is only a part of what must appear on the error stream, so a case can pin down the
  // whole start of the line or just the word that matters.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {"missing bank", {dir.file("none.sf2"), dir.file("o1")}, 1,
       "tolvan-sf2xi: " + dir.file("none.sf2") + ": can't read the SoundFont: "},
      {"not a RIFF file", {dir.file("text.sf2"), dir.file("o2")}, 1, "Not a RIFF file"},
      {"cut short", {dir.file("cut.sf2"), dir.file("o3")}, 1, "can't read the SoundFont"},
      {"folder under a file",
       {dir.file("good.sf2"), dir.file("afile/out")},
       1,
       "can't write to the output folder"},
      {"folder that cannot be made",
       {dir.file("good.sf2"), "/proc/sf2xi-test/out"},
       1,
       "can't write to the output folder"},
      {"a dangling link as an instrument file",
       {dir.file("good.sf2"), dir.file("o5")},
       1,
       "gm000.xi is a symbolic link to a missing file"},
      {"no arguments", {}, 2, "BANK"},
      {"velocity 0", {"--velocity", "0", dir.file("good.sf2"), dir.file("o4")}, 2, "velocity"},
      {"velocity text",
       {"--velocity", "loud", dir.file("good.sf2"), dir.file("o4")},
       2,
       "velocity"},
      {"tick rate 0", {"--tick-rate", "0", dir.file("good.sf2"), dir.file("o4")}, 2, "tick-rate"},
      {"program 128", {"--programs", "1,128", dir.file("good.sf2"), dir.file("o4")}, 2, "128"},
      {"unknown option", {"--loud", dir.file("good.sf2"), dir.file("o4")}, 2, "loud"},
      {"line break in the folder",
       {dir.file("good.sf2"), dir.file("o5\nx")},
       2,
       "o5\nx/gm000.xi: the patch file can't store this path: it holds a line break"},
      {"line break in the patch file",
       {"--patch-file", dir.file("o6/a\rb.mxp"), dir.file("good.sf2"), dir.file("o6")},
       2,
       "line break"},
      {"kit the bank lacks",
       {"--kit", "8", dir.file("good.sf2"), dir.file("o7")},
       1,
       "good.sf2: --kit 8: no preset 8 in bank 128: its kits: none"},
      {"a folder as the bank", {dir.path(), dir.file("o8")}, 1,
       "tolvan-sf2xi: " + dir.path() + ": can't read the SoundFont: Is a directory"},
      {"no folder", {dir.file("good.sf2")}, 2, "tolvan-sf2xi: OUTDIR is required\nTry "},
      {"kit 128", {"--kit", "128", dir.file("good.sf2"), dir.file("o7")}, 2, "kit"},
  };
  for (const Case& c : cases) {
    ToolRun r = runTool(dir, c.args);
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
  // An empty folder is accepted, but not a file in it. The exists test must come first, since
  // is_empty throws on a missing path. o5 is not in the list because the test itself put the link
  // there.
  for (const char* o : {"o1", "o2", "o3", "o4", "o5\nx", "o6", "o7"}) {
    EXPECT_FALSE(fs::exists(dir.file(o)) && !fs::is_empty(dir.file(o))) << o << " left files";
  }
  ToolRun help = runTool(dir, {"--help"});
  EXPECT_EQ(help.code, 0);
  // The rule that ties tick rate to tempo: 0.4 x 80 BPM is the 32 ticks a second that
  // renderWithKeyOff uses.
  EXPECT_NE(help.out.find("0.4 x BPM"), std::string::npos);
  EXPECT_NE(help.out.find("into OUTDIR"), std::string::npos) << "where the set goes";
  EXPECT_NE(help.out.find("default gm.mxp in OUTDIR"), std::string::npos);
  ToolRun version = runTool(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("tolvan-sf2xi ") + TOLVAN_VERSION + "\n");
}

// --kit picks a preset of bank 128; a bank without kits gets no drum channel, said plainly.
TEST(Sf2xiTool, KitChoiceAndBankWithoutKit) {
  ScratchDir dir;
  FxBank b;
  FxSample kick, brush;
  // The two sounds differ in length, 2000 and 3000 frames, so the size stored in the XI tells
  // which kit was converted.
  kick.data = fxSine(50, 2000);
  brush.data = fxSine(20, 3000);
  b.samples = {kick, brush};
  b.instruments = {FxInstrument{"k", {{{53, 0}}}}, FxInstrument{"b", {{{53, 1}}}}};
  b.presets = {FxPreset{"Piano", 0, 0, {{{41, 0}}}}, FxPreset{"Standard", 0, 128, {{{41, 0}}}},
               FxPreset{"Brush", 40, 128, {{{41, 1}}}}};
  writeFileBytes(dir.file("kits.sf2"), buildSf2(b));
  ToolRun r = runTool(dir, {"--kit", "40", "--programs", "0", "--keep-rate", dir.file("kits.sf2"),
                            dir.file("a")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("drums  Brush"), std::string::npos) << r.out;
  std::vector<uint8_t> kit = readFileBytes(dir.file("a/drums.xi"));
  // Offset 298 is the first sample header, and a header is 40 bytes, so this is the length field
  // of sample 1. It counts bytes: 3000 frames of 16 bits are 6000. The exact number relies on
  // --keep-rate, which leaves the sample at its own rate.
  EXPECT_EQ(get32le(kit.data() + 298 + 40), 6000u) << "sound 1 is the brush's 3000 frames";
  // This run writes to the same folder again, without --keep-rate. The kit was read into memory
  // before, so the check above is not affected.
  EXPECT_EQ(r.out, runTool(dir, {"--kit", "40", "--programs", "0", dir.file("kits.sf2"),
                                 dir.file("a")}).out);  // the same account at the content's rate
  ToolRun wrong = runTool(dir, {"--kit", "9", dir.file("kits.sf2"), dir.file("b")});
  EXPECT_NE(wrong.err.find("its kits: 0 Standard, 40 Brush"), std::string::npos) << wrong.err;

  // Keeps only the piano; both presets of bank 128 go.
  b.presets.resize(1);
  writeFileBytes(dir.file("nokit.sf2"), buildSf2(b));
  r = runTool(dir, {"--programs", "0", dir.file("nokit.sf2"), dir.file("c")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("the bank has no drum kit"), std::string::npos) << r.out;
  std::vector<std::string> patch = lines(readFileText(dir.file("c/gm.mxp")));
  EXPECT_NE(std::find(patch.begin(), patch.end(), "DrumChan=0"), patch.end())
      << "no drum channel, so that conversions do not fail on a missing kit";
  ToolRun quiet = runTool(dir, {"--quiet", dir.file("nokit.sf2"), dir.file("c")});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.out, "");
}

// Damaged copies of a real bank (TimGM6mb when installed, else a small bank of our own): each
// run ends in exit code 1 with a message, and leaves no file. A hang would end at the timeout.
TEST(Sf2xiTool, DamagedBanksEndInAClearError) {
  ScratchDir dir;
  std::vector<uint8_t> good;
  if (haveTimGM6mb()) {
    good = readFileBytes(kTimGM6mb);
  } else {
    FxBank b;
    FxSample s;
    s.data = fxSine(50, 2000);
    b.samples = {s};
    b.instruments = {FxInstrument{"i", {{{53, 0}}}}};
    b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
    good = buildSf2(b);
  }
  // Copies the good bank and overwrites the four bytes at an offset with a size, low byte first as
  // RIFF stores it: offset 4 is the size of the RIFF chunk, offset 16 that of the first LIST. at()
  // throws if the bank were too short.
  auto withSize = [&](std::size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  std::vector<uint8_t> rifx = good;
  // Turns the leading RIFF into RIFX, the big-endian form, with the rest left as it was.
  rifx[3] = 'X';
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut at 21 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 21)},
      {"cut at 100 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"RIFF size 0x7FFFFFFF", withSize(4, 0x7FFFFFFF)},
      {"RIFF size 0xFFFFFFFF", withSize(4, 0xFFFFFFFF)},
      {"LIST size 0x7FFFFFFF", withSize(16, 0x7FFFFFFF)},
      {"LIST size 0xFFFFFFFF", withSize(16, 0xFFFFFFFF)},
      {"RIFX", rifx},
  };
  for (const Case& c : cases) {
    writeFileBytes(dir.file("bad.sf2"), c.bytes);
    ToolRun r = runTool(dir, {dir.file("bad.sf2"), dir.file("out")});
    EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("tolvan-sf2xi: " + dir.file("bad.sf2") + ": can't read the SoundFont: "),
              std::string::npos)
        << c.name << ": " << r.err;
    // Stricter than an empty folder: the bank has to be read successfully before the output folder
    // is made at all.
    EXPECT_FALSE(fs::exists(dir.file("out"))) << c.name;
  }
}

// ROM samples are not in the file: their zones are left out, and the run says so, as it says
// that linked samples play as mono.
TEST(Sf2xiTool, RomAndLinkedSamplesAreSaid) {
  ScratchDir dir;
  FxBank b;
  FxSample mono, rom, linked;
  mono.data = fxSine(50, 2000);
  rom.data = fxSine(30, 100);
  // 0x8000 marks a ROM sample and 1 a mono one; the 8 given to the third sample marks it as
  // linked.
  rom.type = 0x8001;
  linked.data = fxSine(40, 2000);
  linked.type = 8;
  b.samples = {mono, rom, linked};
  b.instruments = {FxInstrument{"i", {{{43, fxRange(0, 40)}, {53, 1}},
                                      {{43, fxRange(41, 90)}, {53, 0}},
                                      {{43, fxRange(91, 127)}, {53, 2}}}}};
  b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
  writeFileBytes(dir.file("rom.sf2"), buildSf2(b));
  SoundFont bank(dir.file("rom.sf2"));
  // The same bank is first read directly, so a failure shows whether the zones or the conversion
  // are at fault. The ROM zone was first in the instrument, so the first one left starts at key
  // 41.
  std::vector<SfZone> zones = bank.zones(bank.presets()[0]);
  ASSERT_EQ(zones.size(), 2u) << "the ROM zone is left out";
  EXPECT_EQ(zones[0].keyLo, 41);
  ToolRun r = runTool(dir, {"--programs", "0", dir.file("rom.sf2"), dir.file("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("note: 1 ROM samples are not in the file: their zones are left out"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("note: 1 linked samples are played on their own, as mono"),
            std::string::npos);
  std::vector<uint8_t> xi = readFileBytes(dir.file("out/gm000.xi"));
  // The linked sample covers keys 91 to 127, of which the XI's 96 keys reach only 91 to 95; that
  // is enough for it to be kept.
  EXPECT_EQ(get16le(xi.data() + 296), 2) << "the mono and the linked sample";
  EXPECT_EQ(xi[66 + 10], xi[66 + 41]) << "keys of the ROM zone play the nearest zone's sample";
}

// Eight runs at once, each building its own sixteen programs into one folder and one patch file:
// every run sees the entries the others wrote, so all 128 are there at the end.
TEST(Sf2xiTool, ConcurrentRunsOnOtherProgramsKeepEveryEntry) {
  ScratchDir dir;
  FxBank b;
  FxSample s;
  s.data = fxSine(50, 2000);
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{53, 0}}}}};
  for (int p = 0; p < 128; ++p) {
    b.presets.push_back(FxPreset{"Prog " + std::to_string(p), uint16_t(p), 0, {{{41, 0}}}});
  }
  writeFileBytes(dir.file("b.sf2"), buildSf2(b));
  std::string cmd;
  for (int run = 0; run < 8; ++run) {
    std::string n = std::to_string(run);
    // Run 0 takes programs 0-15 and run 7 takes 112-127, so no two runs build the same instrument
    // and the patch file is the only one they share.
    std::string programs = std::to_string(run * 16) + "-" + std::to_string(run * 16 + 15);
    // These runs do not go through runTool, which waits for its run and reuses two output files.
    // Each subshell works in the background and stores its exit code in a file of its own, outside
    // the output folder so that the count at the end is not disturbed.
    cmd += "(" + quote(SF2XI_TOOL) + " --programs " + programs + " " + quote(dir.file("b.sf2")) +
           " " + quote(dir.file("out")) + " >/dev/null 2>&1; echo $? >" +
           quote(dir.file("code" + n)) + ") & ";
  }
  // A plain wait returns 0 whatever the background runs returned, so this only shows that the
  // shell did its part; the saved codes are checked next.
  ASSERT_EQ(std::system((cmd + "wait").c_str()), 0);
  for (int run = 0; run < 8; ++run) {
    EXPECT_EQ(readFileText(dir.file("code" + std::to_string(run))), "0\n") << run;
  }
  std::vector<std::string> patch = lines(readFileText(dir.file("out/gm.mxp")));
  for (int p = 0; p < 128; ++p) {
    char xi[16];
    std::snprintf(xi, sizeof xi, "gm%03d.xi", p);
    std::string inst = "Inst" + std::to_string(p) + "=" + dir.file("out") + "/" + xi;
    EXPECT_NE(std::find(patch.begin(), patch.end(), inst), patch.end()) << inst;
  }
  // Anything beyond 129 entries would be a lock or temporary file that one of the runs left
  // behind.
  std::vector<std::string> files = sortedEntries(dir.file("out"));
  EXPECT_EQ(files.size(), 129u) << "128 instruments and the patch file, nothing else";
}

// A folder that cannot be made is reported with the reason it could not be made: here a folder
// in a folder the user may not write to, tried as an unprivileged user when the test runs as
// root.
TEST(Sf2xiTool, AFolderThatCannotBeMadeSaysWhy) {
  ScratchDir dir;
  FxBank b;
  FxSample s;
  s.data = fxSine(50, 2000);
  b.samples = {s};
  b.instruments = {FxInstrument{"i", {{{53, 0}}}}};
  b.presets = {FxPreset{"p", 0, 0, {{{41, 0}}}}};
  writeFileBytes(dir.file("b.sf2"), buildSf2(b));
  fs::create_directory(dir.file("locked"));
  // The other user must be able to enter the scratch folder and read the bank, or the run would
  // fail for a different reason than the one under test. Only the folder meant to receive the
  // output is closed to writing.
  chmod(dir.path().c_str(), 0755);
  chmod(dir.file("locked").c_str(), 0555);
  chmod(dir.file("b.sf2").c_str(), 0644);
  // Root may write regardless of the mode bits, so the tool is started under an unprivileged user
  // and group id with no extra groups.
  std::string cmd = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // popen reads only one stream, so the error stream is joined to it.
  cmd += quote(SF2XI_TOOL) + " " + quote(dir.file("b.sf2")) + " " + quote(dir.file("locked/out")) +
         " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string err;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) err += buf;
  // Like system(), pclose gives a wait status, and the exit code has to be taken out of it.
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("can't write to the output folder"), std::string::npos) << err;
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
}

TEST(Sf2xiTool, OneJobAndManyJobsWriteTheSameFiles) {
  if (!haveTimGM6mb()) GTEST_SKIP() << "TimGM6mb (timgm6mb-soundfont) is not installed";
  ScratchDir dir;
  // With --relative the patch files don't contain the names of the two output folders, which
  // differ, so they too can be compared byte by byte.
  ToolRun one = runTool(dir, {"--jobs", "1", "--relative", kTimGM6mb, dir.file("one")});
  ToolRun many = runTool(dir, {"-j", "7", "--relative", kTimGM6mb, dir.file("many")});
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(many.code, 0) << many.err;
  // The account too, program by program in order (up to the patch file's path).
  auto account = [](const std::string& out) { return out.substr(0, out.rfind("patch file:")); };
  // The account is cut before its last mention of the patch file, because the path there differs
  // between the runs. What remains has to come in the same order whatever the number of jobs.
  EXPECT_EQ(account(many.out), account(one.out));
  std::vector<std::string> files = sortedEntries(dir.file("one"));
  ASSERT_GE(files.size(), 130u);  // 128 programs, the kit (and its parts) and the patch file
  // The lists are compared first, so a file present in only one folder is noticed; the loop walks
  // the names of the first folder only.
  EXPECT_EQ(sortedEntries(dir.file("many")), files);
  for (const std::string& f : files) {
    EXPECT_EQ(readFileBytes(dir.file("many/" + f)), readFileBytes(dir.file("one/" + f))) << f;
  }
}

namespace {
// Bank 0 with a piano of 17 zones (one over the sample limit) and an organ, bank 8 with a
// variation, bank 128 with two kits.
FxBank listedBank() {
  FxBank b;
  FxInstrument wide{"wide", {}};
  // Zone i covers five keys, from 0-4 up to 80-84, and has a sample of its own, with periods of 20
  // to 36 frames. Seventeen different samples are needed, as zones that shared one would not
  // exceed the limit of 16.
  for (int i = 0; i < 17; ++i) {
    FxSample s;
    s.name = "s" + std::to_string(i);
    s.data = fxSine(20 + i, 2000);
    b.samples.push_back(s);
    wide.zones.push_back({{43, fxRange(i * 5, i * 5 + 4)}, {53, uint16_t(i)}});
  }
  b.instruments = {wide, FxInstrument{"one", {{{53, 0}}}}};
  b.presets = {FxPreset{"Wide Piano", 0, 0, {{{41, 0}}}}, FxPreset{"Organ", 16, 0, {{{41, 1}}}},
               FxPreset{"Organ 2", 16, 8, {{{41, 1}}}}, FxPreset{"Standard", 0, 128, {{{41, 1}}}},
               FxPreset{"Room", 8, 128, {{{41, 1}}}}};
  return b;
}
}  // namespace

TEST(Sf2xiTool, ListShowsPresetsByBankAndBankChoosesTheMelodicOnes) {
  ScratchDir dir;
  writeFileBytes(dir.file("b.sf2"), buildSf2(listedBank()));
  ToolRun list = runTool(dir, {"--list", dir.file("b.sf2")});
  ASSERT_EQ(list.code, 0) << list.err;
  // The whole text is compared, so column widths, singular and plural forms and the order of the
  // banks are all fixed here. The wide piano shows 16 samples for its 17 zones and reports the one
  // left over; kits list their zones only.
  EXPECT_EQ(list.out,
            "bank 0: 2 melodic presets\n"
            "    0  Wide Piano           17 zones, 16 samples, 1 over the 16-sample limit\n"
            "   16  Organ                1 zone, 1 sample\n"
            "bank 8: 1 melodic preset\n"
            "   16  Organ 2              1 zone, 1 sample\n"
            "bank 128: 2 drum kits\n"
            "    0  Standard             1 zone\n"
            "    8  Room                 1 zone\n");
  EXPECT_FALSE(fs::exists(dir.file("out")));

  // --bank changes where the melodic programs come from: program 16 is now Organ 2 of bank 8, not
  // Organ of bank 0.
  ToolRun eight = runTool(dir, {"--bank", "8", "-q", dir.file("b.sf2"), dir.file("out")});
  ASSERT_EQ(eight.code, 0) << eight.err;
  std::string patch = readFileText(dir.file("out/gm.mxp"));
  // The line break in the search text matters: it marks the end of the value, so Inst0 is found
  // only when it is empty.
  EXPECT_NE(patch.find("Name16=Organ 2\n"), std::string::npos) << patch;
  EXPECT_NE(patch.find("Inst0=\n"), std::string::npos) << "bank 8 has no program 0";

  // A bank without the melodic bank asked for is refused, with the banks it has.
  ToolRun none = runTool(dir, {"--bank", "1", dir.file("b.sf2"), dir.file("out1")});
  // Code 1, because 1 is a valid bank number and only the contents of this bank rule it out.
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "tolvan-sf2xi: " + dir.file("b.sf2") + ": no melodic preset in bank 1: its "
                      "banks are 0 (2 presets), 8 (1 preset), 128 (2 kits); --bank N takes "
                      "another\n");
  EXPECT_FALSE(fs::exists(dir.file("out1")));
}
