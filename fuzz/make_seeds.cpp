// Writes the seed corpora of the fuzz targets with the test builders: make_seeds DIR makes
// DIR/<target>/ with a few small, well-formed and slightly broken inputs for each target.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "patch_builder.h"
#include "scratch.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"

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
  writeSeeds(root / "fuzz_profile", profileSeeds(scratch));
  fs::remove_all(scratch);
  return 0;
}
