// Times tolvan-convert over a batch of generated songs with --jobs 1 and with one job per
// processor, and checks that both runs wrote the same modules and printed the same report.
//
//   bench_batch_jobs [songs (default 500)] [bars per song (default 32)]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "xi_builder.h"

namespace fs = std::filesystem;

namespace {
// A quarter note is 96 ticks, so a sixteenth is 96 / 4 = 24. randomSong sets no division itself
// and relies on the one SmfBuilder starts with.
constexpr uint32_t kSixteenth = 24;  // ticks at division 96

// Four melodic tracks of random notes on their own programs and a drum track.
Bytes randomSong(std::mt19937& rng, int bars) {
  SmfBuilder b;
  for (int ch = 0; ch < 5; ++ch) {
    uint8_t channel = static_cast<uint8_t>(ch == 4 ? 9 : ch);
    // The melodic channels get programs 0, 8, 16 and 24, the same p * 8 slots that writeSet fills
    // with instruments.
    SmfTrack t{{0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(ch * 8)}}};
    uint32_t wait = 0;
    for (int step = 0; step < bars * 16; ++step) {
      // About two steps in three are rests. Their ticks collect in wait and become the next
      // note-on's delta, so two rests before a note give 48.
      if (rng() % 3 != 0) {
        wait += kSixteenth;
        continue;
      }
      // Drum keys stay within 35 to 46, the twelve keys that writeSet maps to samples.
      uint8_t key = static_cast<uint8_t>(ch == 4 ? 35 + rng() % 12 : 36 + rng() % 48);
      t.push_back({wait, {static_cast<uint8_t>(0x90 | channel), key, 100}});
      t.push_back({kSixteenth, {static_cast<uint8_t>(0x80 | channel), key, 0}});
      // The note-off's delta has already used up this step, so the next event counts from zero.
      wait = 0;
    }
    // Trailing rests go into the end marker's delta, which makes all five tracks bars * 16 * 24
    // ticks long.
    t.push_back({wait, smf::endOfTrack()});
    b.track(t);
  }
  return b.bytes();
}

void writeSet(const ScratchDir& dir) {
  PatchBuilder patches;
  for (int p = 0; p < 4; ++p) {
    std::string xi = "inst" + std::to_string(p) + ".xi";
    writeXi(dir.file(xi), xiInstrument("Inst", 256 * 1024));
    patches.inst(p * 8, xi);
  }
  std::array<uint8_t, 96> keys{};
  // Keys cycle through samples 1 to 4: 35 plays 1, 38 plays 4 and 39 plays 1 again. Sample 0 is
  // only a placeholder, since 0 in the map means no drum.
  for (int k = 0; k < 12; ++k) keys[35 + k] = static_cast<uint8_t>(1 + k % 4);
  writeXi(dir.file("drums.xi"), xiDrumKit("Kit", {xiSample("none", 8), xiSample("a", 65536),
                                                  xiSample("b", 65536), xiSample("c", 65536),
                                                  xiSample("d", 65536)}, keys));
  // This channel number counts from 1, so 10 is the channel randomSong writes as 9.
  patches.drumChan(10).drumInst("drums.xi").write(dir.file("gm.mxp"));
  SettingsBuilder().patchConfigFile("gm.mxp").write(dir.file("TOLVAN.INI"));
}

double convert(const ScratchDir& dir, unsigned jobs, const std::string& out) {
  fs::create_directory(dir.file(out));
  std::string cmd = "cd '" + dir.path() + "' && '" + TOLVAN_CONVERT + "' --report json -j " +
                    std::to_string(jobs) + " --output-dir " + out + " songs/*.MID > " + out +
                    ".json";
  auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "run with %u jobs failed\n", jobs);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool sameResults(const ScratchDir& dir, const std::string& a, const std::string& b) {
  std::string ra = readFileText(dir.file(a + ".json")), rb = readFileText(dir.file(b + ".json"));
  // Report paths begin with the run's own folder, so "one/ becomes "many/ before comparing. Each
  // search restarts at the beginning, so the loop ends only if the two names differ.
  for (std::size_t at; (at = ra.find("\"" + a + "/")) != std::string::npos;) {
    ra.replace(at, a.size() + 2, "\"" + b + "/");
  }
  if (ra != rb) return false;
  for (const auto& entry : fs::directory_iterator(dir.file(a))) {
    std::string name = entry.path().filename().string();
    if (readFileBytes(entry.path().string()) != readFileBytes(dir.file(b + "/" + name))) {
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  int songs = argc > 1 ? std::atoi(argv[1]) : 500;
  int bars = argc > 2 ? std::atoi(argv[2]) : 32;
  ScratchDir dir;
  writeSet(dir);
  fs::create_directory(dir.file("songs"));
  // The fixed seed gives the same songs for the same arguments.
  std::mt19937 rng(14);
  for (int i = 0; i < songs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "songs/S%04d.MID", i);
    writeFileBytes(dir.file(name), randomSong(rng, bars));
  }
  // hardware_concurrency may return 0 when the count is unknown.
  unsigned all = std::max(1u, std::thread::hardware_concurrency());
  double one = convert(dir, 1, "one");
  double many = convert(dir, all, "many");
  std::printf("%d songs of %d bars (modules of about %.1f MB)\n", songs, bars,
              fs::file_size(dir.file("one/S0000.XM")) / 1e6);
  std::printf("  --jobs 1:  %7.2f s\n  --jobs %u: %7.2f s  (%.1f times as fast)\n", one, all, many,
              one / many);
  bool same = sameResults(dir, "one", "many");
  std::printf("  modules and reports %s\n", same ? "identical" : "DIFFER");
  // Only differing results change the exit status; the timings never do.
  return same ? 0 : 1;
}
