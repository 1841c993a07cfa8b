// tolvan-sf2xi: builds a General MIDI set of XI instruments and a patch file from a SoundFont 2
// bank (bank 0 for the 128 programs, bank 128 preset 0 for the drum kit).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "instrument_build.h"
#include "platform/safe_file.h"
#include "program_list.h"
#include "storage/patch_file.h"

namespace fs = std::filesystem;

namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string bankPath;
  std::string outDir;
  std::string patchFile = "gm.mxp";
  int velocity = 100;
  double tickRate = kDefaultTickRate;
  std::string programs = "0-127";
};

// Text of a sorted key list as ranges: "96-101 110".
std::string keyRanges(const std::vector<int>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    while (j + 1 < keys.size() && keys[j + 1] == keys[j] + 1) j++;
    if (!out.empty()) out += " ";
    out += std::to_string(keys[i]);
    if (j > i) out += "-" + std::to_string(keys[j]);
    i = j + 1;
  }
  return out;
}

// Makes the output folder if need be and checks that files can be written in it.
bool prepareFolder(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "Error: can't write to the output folder - %s: %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : "not a folder");
    return false;
  }
  SafeFile probe;
  if (!probe.open(dir + "/gm.probe")) {
    std::fprintf(stderr, "Error: can't write to the output folder - %s\n", dir.c_str());
    return false;
  }
  return true;
}

// A path as the patch file stores it: absolute, so that the converter finds it from anywhere.
std::string storedPath(const std::string& dir, const std::string& file) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dir) / file, ec);
  return (ec ? fs::path(dir) / file : p.lexically_normal()).string();
}

bool writeProgram(const SoundFont& bank, const Options& o, int program, ConvSettings& table) {
  const SfPreset* preset = bank.findPreset(0, program);
  if (!preset) {
    std::printf("%3d  (no preset in bank 0: left undefined)\n", program);
    return true;
  }
  char file[16];
  std::snprintf(file, sizeof file, "gm%03d.xi", program);
  MelodicResult r = buildMelodic(bank, *preset, o.velocity, o.tickRate);
  std::string path = storedPath(o.outDir, file);
  if (!writeXi(path, r.inst)) {
    std::fprintf(stderr, "Error: can't write the instrument file - %s\n", path.c_str());
    return false;
  }
  setField(table.name[program], preset->name);
  setField(table.inst[program], path);
  std::printf("%3d  %-20s %s  %2zu samples", program, preset->name.c_str(), file,
              r.inst.samples.size());
  if (!r.unplayableKeys.empty()) {
    std::printf("  silent in trackers (note + relative >= 120): keys %s",
                keyRanges(r.unplayableKeys).c_str());
  }
  std::printf("\n");
  return true;
}

bool writeDrums(const SoundFont& bank, const Options& o, ConvSettings& table) {
  const SfPreset* preset = bank.findPreset(128, 0);
  if (!preset) {
    std::printf("drums  (no preset 0 in bank 128: no drum kit)\n");
    return true;
  }
  DrumResult r = buildDrumKit(bank, *preset, o.velocity, o.tickRate);
  std::string path = storedPath(o.outDir, "drums.xi");
  if (!writeXi(path, r.inst)) {
    std::fprintf(stderr, "Error: can't write the instrument file - %s\n", path.c_str());
    return false;
  }
  setField(table.drumInst, path);
  std::printf("drums  %-20s drums.xi  %2zu sounds:", preset->name.c_str(), r.plan.sounds.size());
  for (std::size_t i = 0; i < r.plan.soundKeys.size(); i++) {
    std::printf(" %d=%s", r.plan.soundKeys[i], drumClassOf(r.plan.soundKeys[i]));
  }
  std::printf("\n       silent keys: %s\n",
              r.plan.silentKeys.empty() ? "none" : keyRanges(r.plan.silentKeys).c_str());
  return true;
}

int run(const Options& o, const std::vector<int>& programs) {
  std::unique_ptr<SoundFont> bank;
  try {
    bank = std::make_unique<SoundFont>(o.bankPath);
  } catch (const SoundFontError& e) {
    std::fprintf(stderr, "Error: can't read the SoundFont - %s: %s\n", o.bankPath.c_str(),
                 e.what());
    return kExitFailure;
  }
  if (!prepareFolder(o.outDir)) return kExitFailure;
  std::string patchPath = fs::path(o.patchFile).has_parent_path()
                              ? o.patchFile
                              : (fs::path(o.outDir) / o.patchFile).string();
  // An existing patch file keeps the entries of the programs not built now, and its other lines.
  auto table = std::make_unique<ConvSettings>();
  setStartupSettings(*table);
  std::error_code ec;
  if (fs::exists(patchPath, ec)) ReadPatchFile(patchPath, *table);
  try {
    for (int p : programs) {
      if (!writeProgram(*bank, o, p, *table)) return kExitFailure;
    }
    if (!writeDrums(*bank, o, *table)) return kExitFailure;
  } catch (const SoundFontError& e) {
    std::fprintf(stderr, "Error: damaged SoundFont - %s: %s\n", o.bankPath.c_str(),
                 e.what());
    return kExitFailure;
  }
  if (!WritePatchFile(patchPath, *table)) {
    std::fprintf(stderr, "Error: can't write the patch file - %s\n", patchPath.c_str());
    return kExitFailure;
  }
  std::printf("patch file: %s\n", patchPath.c_str());
  return kExitOk;
}
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Builds a General MIDI set of XI instruments (one per program of bank 0 and a drum "
      "kit from bank 128 preset 0) and a patch file from a SoundFont 2 bank."};
  Options o;
  app.add_option("BANK", o.bankPath, "SoundFont 2 bank (.sf2)")->required();
  app.add_option("OUTDIR", o.outDir, "folder for the XI files and the patch file (made if need be)")
      ->required();
  app.add_option("--velocity", o.velocity,
                 "which velocity layer to take where zones split by velocity (default 100)")
      ->check(CLI::Range(1, 127));
  app.add_option("--tick-rate", o.tickRate,
                 "envelope tick rate in Hz the instruments are built for (default 32). A tracker "
                 "runs 0.4 x BPM ticks per second. With the converter's default settings (1/64 "
                 "rows) a song at 120 quarter notes per minute gets speed 1, BPM 80: 32 Hz; the "
                 "BPM follows the song's tempo, so at 60 envelopes run at 16 Hz and last twice as "
                 "long. A song without tempo events gets speed 2, BPM 160 (64 Hz); 1/16 rows at "
                 "120 give speed 2, BPM 40 (16 Hz). The fastest is BPM 255, 102 Hz.")
      ->check(CLI::Range(1.0, 102.0));
  app.add_option("--programs", o.programs,
                 "only these programs, as a list of numbers and ranges "
                 "(0-127), such as 0-7,24,32-39");
  app.add_option("--patch-file", o.patchFile,
                 "patch file to write (default gm.mxp in OUTDIR; a bare name is taken in OUTDIR). "
                 "An existing one keeps its other lines and the programs not built now.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  std::vector<int> programs;
  std::string error;
  if (!parseProgramList(o.programs, programs, error)) {
    std::fprintf(stderr, "--programs: %s\nRun with --help for more information.\n", error.c_str());
    return kExitUsage;
  }
  try {
    return run(o, programs);
  } catch (const std::exception& e) {  // out of memory, say: a message, never an abort
    std::fprintf(stderr, "Error: %s\n", e.what());
    return kExitFailure;
  }
}
