// A batch cut short: killed at any moment, or stopped by a disk that fills up, every target is
// either its old file or the complete new module, and what a killed run leaves is removed by
// the next run in that folder; a run beside it in the same folder loses nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sched.h>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "patch_builder.h"
#include "process_run.h"
#include "scratch.h"
#include "xi_builder.h"

namespace fs = std::filesystem;

namespace {
constexpr int kSongs = 40;
const std::string kOld = "an old module";

Bytes song(int n) {
  SmfTrack t{{0, {0xC0, 0}}};
  for (int i = 0; i < 8 + n; ++i) {
    t.push_back({i == 0 ? 0u : 24u, {0x90, static_cast<uint8_t>(40 + (i * 7 + n) % 40), 100}});
    t.push_back({24, {0x80, static_cast<uint8_t>(40 + (i * 7 + n) % 40), 0}});
  }
  t.push_back({0, smf::endOfTrack()});
  return SmfBuilder().track(t).bytes();
}

std::string module(int i) { return "out/S" + std::to_string(i) + ".XM"; }

// Forty songs, a 256 KB piano, and the modules of a complete run to compare with.
class BatchCrash : public ::testing::Test {
protected:
  BatchCrash() {
    writeXi(dir.file("piano.xi"), xiInstrument("Piano", 256 << 10));
    PatchBuilder().inst(0, "piano.xi").drumChan(0).write(dir.file("gm.mxp"));
    SettingsBuilder().patchConfigFile("gm.mxp").write(dir.file("TOLVAN.INI"));
    args = {"-j", "4", "--output-dir", "out"};
    for (int i = 0; i < kSongs; ++i) {
      std::string name = "S" + std::to_string(i) + ".MID";
      writeFileBytes(dir.file(name), song(i));
      args.push_back(name);
    }
    fs::create_directory(dir.file("out"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runProcess(TOLVAN_CONVERT, {dir.path(), args}).status, 0);
    runTime = std::chrono::steady_clock::now() - start;
    for (int i = 0; i < kSongs; ++i) complete.push_back(readFileText(dir.file(module(i))));
  }

  // Half the targets hold an old file, the others none.
  void oldState() {
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    for (int i = 0; i < kSongs; i += 2) writeFileText(dir.file(module(i)), kOld);
  }

  // Every target is old (or absent) or complete; answers the hidden names found.
  int checkTargets() {
    for (int i = 0; i < kSongs; ++i) {
      std::string path = dir.file(module(i));
      bool old = i % 2 == 0 ? readFileText(path) == kOld : !fs::exists(path);
      EXPECT_TRUE(old || readFileText(path) == complete[i]) << module(i) << " is a part";
    }
    return hiddenNames();
  }

  // The hidden names in the output folder: only ever complete modules.
  int hiddenNames() {
    int hidden = 0;
    for (const std::string& name : sortedEntries(dir.file("out"))) {
      if (name.rfind(".tolvan-", 0) != 0) continue;
      ++hidden;
      std::string text = readFileText(dir.file("out/" + name));
      EXPECT_NE(std::find(complete.begin(), complete.end(), text), complete.end()) << name;
    }
    return hidden;
  }

  ScratchDir dir;
  std::vector<std::string> args;
  std::vector<std::string> complete;
  std::chrono::steady_clock::duration runTime{};
};

// Killed at random moments over the length of a run; a later run then completes the batch.
TEST_F(BatchCrash, AKilledBatchLeavesEachTargetOldOrComplete) {
  std::mt19937 rng(28);
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() + 1;
  ProcessSetup setup{dir.path(), args};
  setup.stdoutFile = "/dev/null";
  int hidden = 0;
  for (int round = 0; round < 25; ++round) {
    oldState();
    int pid = startProcess(TOLVAN_CONVERT, setup, dir.file("err"), nullptr);
    usleep(static_cast<useconds_t>(rng() % span));
    kill(pid, SIGKILL);
    waitProcess(pid);
    hidden += checkTargets();
  }
  EXPECT_LE(hidden, 2) << "the window between naming and renaming is a few system calls";
  // A leftover of the last round (the others went with their rounds' folders) is removed.
  EXPECT_EQ(runProcess(TOLVAN_CONVERT, {dir.path(), args}).status, 0);
  for (int i = 0; i < kSongs; ++i) EXPECT_EQ(readFileText(dir.file(module(i))), complete[i]);
  EXPECT_EQ(hiddenNames(), 0);
}

// A dead run's leftover is removed by the next run in its folder, while runs started one after
// another beside a batch in the same folder, each clearing it as it starts, take none of the
// batch's files.
TEST_F(BatchCrash, ARunBesideABatchLosesNoneOfItsFiles) {
  oldState();
  writeFileText(dir.file("out/.tolvan-Dead42"), "a killed run's module");
  ProcessSetup setup{dir.path(), args};
  setup.stdoutFile = "/dev/null";
  int batch = startProcess(TOLVAN_CONVERT, setup, dir.file("err"), nullptr);
  ProcessSetup single{dir.path(), {"-o", "out/single.xm", "S0.MID"}};
  single.stdoutFile = "/dev/null";
  for (auto end = std::chrono::steady_clock::now() + 2 * runTime;
       std::chrono::steady_clock::now() < end;) {
    EXPECT_EQ(waitProcess(startProcess(TOLVAN_CONVERT, single, dir.file("err1"), nullptr)), 0);
  }
  EXPECT_EQ(waitProcess(batch), 0) << readFileText(dir.file("err"));
  for (int i = 0; i < kSongs; ++i) EXPECT_EQ(readFileText(dir.file(module(i))), complete[i]);
  EXPECT_EQ(readFileText(dir.file("out/single.xm")), complete[0]);
  EXPECT_EQ(hiddenNames(), 0);
}

// On a small file system of its own that fills up part way: the modules that do not fit fail
// with the reason, every target is old or complete, and no temporary file is left.
TEST_F(BatchCrash, ADiskThatFillsUpLeavesEachTargetOldOrComplete) {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "needs root and a mount namespace of its own";
  }
  oldState();
  std::string size = "size=" + std::to_string(complete[0].size() * kSongs / 2);
  ASSERT_EQ(mount("tmpfs", dir.file("out").c_str(), "tmpfs", 0, size.c_str()), 0);
  for (int i = 0; i < kSongs; i += 2) writeFileText(dir.file(module(i)), kOld);
  ProcessOutcome o = runProcess(TOLVAN_CONVERT, {dir.path(), args});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
  EXPECT_EQ(checkTargets(), 0);
  umount2(dir.file("out").c_str(), MNT_DETACH);
}
}  // namespace
