// tolvan-demo: writes the demo set into a folder: the demo song (demo.mid), four synthesised XI
// instruments, the patch file naming them (demo.mxp) and a settings file (TOLVAN.INI) that
// selects it, so that tolvan-convert run in that folder converts the song as it stands.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "demo_set.h"
#include "platform/safe_file.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"

namespace {
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  SafeFile f;
  bool ok = f.open(path) && f.write(bytes.data(), bytes.size()) && f.commit();
  if (!ok) std::fprintf(stderr, "tolvan-demo: can't write %s\n", path.c_str());
  return ok;
}

bool writeInstrument(const std::string& dir, const char* file, const XiInstrument& inst) {
  std::vector<uint8_t> bytes = xiFileBytes(inst, "tolvan-demo");
  if (!writeBytes(dir + "/" + file, bytes)) return false;
  std::printf("  %-10s %-18s %zu samples, %zu bytes\n", file, inst.name.c_str(),
              inst.samples.size(), bytes.size());
  return true;
}

// The patch table and settings of the demo: XI files named relative to the folder, the drum
// kit on channel 10, 1/32 quantisation and Auto channels.
void demoSettings(ConvSettings& s) {
  setStartupSettings(s);
  setField(s.patchConfigFile, "demo.mxp");
  setField(s.name[kLeadProgram], "Lead 1 (square)");
  setField(s.inst[kLeadProgram], "lead.xi");
  setField(s.name[kBassProgram], "Synth Bass 1");
  setField(s.inst[kBassProgram], "bass.xi");
  setField(s.name[kPadProgram], "Pad 2 (warm)");
  setField(s.inst[kPadProgram], "pad.xi");
  setField(s.drumInst, "drums.xi");
  s.drumChan = 10;
  s.quantize = 1;
  s.channels = 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: tolvan-demo FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "tolvan-demo: can't make the folder - %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::printf("Writing the demo set to %s\n", dir.c_str());
  bool ok = writeBytes(dir + "/demo.mid", demoSongBytes());
  if (ok) std::printf("  %-10s the demo song, 16 bars, 5 tracks\n", "demo.mid");
  ok = ok && writeInstrument(dir, "lead.xi", leadInstrument()) &&
       writeInstrument(dir, "bass.xi", bassInstrument()) &&
       writeInstrument(dir, "pad.xi", padInstrument()) &&
       writeInstrument(dir, "drums.xi", drumKit());
  auto settings = std::make_unique<ConvSettings>();
  demoSettings(*settings);
  ok = ok && WritePatchFile(dir + "/demo.mxp", *settings) &&
       WriteSettingsFile(*settings, dir + "/" + kSettingsFileName);
  if (!ok) {
    std::fprintf(stderr, "tolvan-demo: the demo set is incomplete\n");
    return 1;
  }
  std::printf("  %-10s the patch file\n  %-10s settings naming demo.mxp\n", "demo.mxp",
              kSettingsFileName);
  return 0;
}
