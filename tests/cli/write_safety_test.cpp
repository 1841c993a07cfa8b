// tolvan-convert where its writes meet the system: a module for standard output that a signal
// or a closed pipe cuts short, a temporary folder that does not exist, concurrent runs onto one
// target with --no-clobber, and profile files past their size limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "patch_builder.h"
#include "process_run.h"
#include "scratch.h"
#include "xi_builder.h"

namespace fs = std::filesystem;

namespace {
// A song of `notes` notes of program 0; songs of different lengths give different modules.
Bytes song(int notes) {
  SmfTrack t{{0, {0xC0, 0}}};
  for (int i = 0; i < notes; ++i) {
    t.push_back({i == 0 ? 0u : 48u, {0x90, static_cast<uint8_t>(48 + i % 24), 100}});
    t.push_back({48, {0x80, static_cast<uint8_t>(48 + i % 24), 0}});
  }
  t.push_back({0, smf::endOfTrack()});
  return SmfBuilder().track(t).bytes();
}

// Reads the pipe to its end and closes it.
std::string readAll(int fd) {
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

// A set whose piano is large enough (1 MB) that a module outgrows a pipe's buffer.
class WriteSafety : public ::testing::Test {
protected:
  WriteSafety() {
    writeXi(dir.file("piano.xi"), xiInstrument("Piano", 1 << 20));
    PatchBuilder().inst(0, "piano.xi").drumChan(0).write(dir.file("gm.mxp"));
    SettingsBuilder().patchConfigFile("gm.mxp").write(dir.file("TOLVAN.INI"));
    for (int i = 0; i < 8; ++i) writeFileBytes(dir.file(name(i)), song(4 + i));
    fs::create_directory(dir.file("tmp"));
  }
  static std::string name(int i) { return "S" + std::to_string(i) + ".MID"; }
  ProcessOutcome run(const std::vector<std::string>& args,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    return runProcess(TOLVAN_CONVERT, {dir.path(), args, std::move(env)});
  }
  ScratchDir dir;
};

// Killed at any moment while its module goes to standard output, by any signal, a run leaves
// nothing in the temporary folder: the module is written to a file without a name.
TEST_F(WriteSafety, AModuleForStandardOutputLeavesNothingWhenKilled) {
  std::mt19937 rng(29);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
  ProcessSetup setup{dir.path(), {"-o", "-", "S7.MID"}, {{"TMPDIR", dir.file("tmp")}}};
  for (int i = 0; i < 24; ++i) {
    int reader = -1;  // held open and never read: the run blocks once the pipe is full
    int pid = startProcess(TOLVAN_CONVERT, setup, dir.file("err"), &reader);
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(rng() % 15000));
    kill(pid, signals[i % 4]);
    waitProcess(pid);
    close(reader);
  }
  EXPECT_EQ(sortedEntries(dir.file("tmp")), std::vector<std::string>{});
}

// A reader that goes away is a write error with its reason and status 1, never a silent end
// by SIGPIPE; a batch whose report cannot be printed still writes every module.
TEST_F(WriteSafety, AClosedPipeIsAReportedWriteError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "-", "S0.MID"},
        std::vector<std::string>{"S0.MID", "S1.MID", "S2.MID"}}) {
    SCOPED_TRACE(args[0]);
    int pid = startProcess(TOLVAN_CONVERT, {dir.path(), args}, dir.file("err"), nullptr);
    EXPECT_EQ(waitProcess(pid), 1);
    EXPECT_NE(readFileText(dir.file("err")).find("Broken pipe"), std::string::npos)
        << readFileText(dir.file("err"));
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(dir.file("S" + std::to_string(i) + ".XM")));
}

// With TMPDIR naming no folder, /tmp is used; runs at once each print their own module.
TEST_F(WriteSafety, ConcurrentModulesForStandardOutputStayApart) {
  for (int i = 0; i < 8; ++i) ASSERT_EQ(run({name(i)}).status, 0);
  std::vector<int> pids, readers;
  for (int i = 0; i < 8; ++i) {
    ProcessSetup setup{dir.path(), {"-o", "-", name(i)}, {{"TMPDIR", dir.file("missing")}}};
    pids.push_back(startProcess(TOLVAN_CONVERT, setup, dir.file("err" + std::to_string(i)),
                                &readers.emplace_back()));
  }
  for (int i = 0; i < 8; ++i) {
    std::string out = readAll(readers[i]);
    EXPECT_EQ(waitProcess(pids[i]), 0) << readFileText(dir.file("err" + std::to_string(i)));
    std::string module = readFileText(dir.file("S" + std::to_string(i) + ".XM"));
    EXPECT_TRUE(out == module) << "run " << i << " printed another module";
  }
}

// Runs at once onto one new target with --no-clobber: the write decides, so exactly one
// writes and the others report the module skipped.
TEST_F(WriteSafety, NoClobberIsDecidedAtTheWrite) {
  for (int round = 0; round < 4; ++round) {
    fs::remove(dir.file("ONE.XM"));
    std::vector<int> pids, readers;
    for (int i = 0; i < 8; ++i) {
      ProcessSetup setup{dir.path(), {"--no-clobber", "-o", "ONE.XM", name(i)}};
      std::string err = dir.file("err" + std::to_string(i));
      pids.push_back(startProcess(TOLVAN_CONVERT, setup, err, &readers.emplace_back()));
    }
    int written = 0;
    for (int i = 0; i < 8; ++i) {
      std::string report = readAll(readers[i]);
      EXPECT_EQ(waitProcess(pids[i]), 0);
      written += report.find("(skipped") == std::string::npos;
    }
    EXPECT_EQ(written, 1) << "round " << round;
  }
}

// A profile file past the size limit is named with the limit and the way past it: a patch
// file so large is not "missing", and a settings file so large stops the run instead of
// leaving it on the defaults.
TEST_F(WriteSafety, ProfileFilesPastTheSizeLimitSaySo) {
  std::string big = "[Patches]\n" + std::string(5 << 20, ';') + "\n";
  writeFileText(dir.file("big.mxp"), big);
  ProcessOutcome o = run({"-p", "big.mxp", "S0.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("5.0 MiB, more than the 4 MiB"), std::string::npos) << o.err;
  writeFileText(dir.file("TOLVAN.INI"), "[Config]\nPatchConfigFile=gm.mxp\n" + big);
  o = run({"S0.MID"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("TOLVAN.INI: Can't read the settings file: it holds 5.0 MiB"),
            std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir.file("S0.XM")));
}
}  // namespace
