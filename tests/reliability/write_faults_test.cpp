// The XM writer when the disk fails or an XI file changes under it: the call fails with its
// code, an older file of the target name stays byte for byte, and no temporary file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "module_check.h"
#include "peak_memory.h"
#include "platform/safe_file.h"
#include "scratch.h"
#include "xi_builder.h"

namespace fs = std::filesystem;

namespace {
const std::vector<uint8_t> kOldModule = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// Three patterns of notes on a piano (program 0) and a drum kit of three samples.
class WriterFixture : public ::testing::Test {
protected:
  void SetUp() override {
    writeXi(piano(), xiInstrument("piano", 4000));
    std::array<uint8_t, 96> keys{};
    keys[36] = 1;  // the key map is indexed by the MIDI note
    keys[38] = 2;
    writeXi(drums(), xiDrumKit("kit", {xiSample("a", 300), xiSample("b", 300), xiSample("c", 300)},
                               keys));
    SmfTrack notes = {{0, {0xC0, 0}}};
    for (int i = 0; i < 24; ++i) {
      notes.push_back({i == 0 ? 0u : 48u, {0x90, static_cast<uint8_t>(48 + i), 100}});
      notes.push_back({0, {0x99, static_cast<uint8_t>(i % 2 ? 36 : 38), 100}});
    }
    notes.push_back({48, smf::endOfTrack()});
    SmfBuilder().track(notes).write(dir.file("song.mid"));
    settings = std::make_unique<ConvSettings>();
    setStartupSettings(*settings);
    setField(settings->inst[0], piano());
    setField(settings->drumInst, drums());
    settings->channels = 4;
    settings->optimization = 1;
    midi = std::make_unique<MIDIfile>(*settings);
    ASSERT_TRUE(midi->load(dir.file("song.mid").c_str()));
    conv = std::make_unique<ConvXM>(*midi, *settings);
    ASSERT_TRUE(conv->convert());
  }
  void TearDown() override { setWriteFaults(nullptr); }

  std::string piano() const { return dir.file("piano.xi"); }
  std::string drums() const { return dir.file("drums.xi"); }
  std::string target() const { return dir.file("song.xm"); }

  // The write fails with the code (and for codes 2 and 3 the XI name) and leaves no trace.
  void expectFailureLeavesOldFile(int16_t code, const std::string& xi = "") {
    writeFileBytes(target(), kOldModule);
    const std::vector<std::string> before = dir.entries();
    EXPECT_FALSE(conv->writeXM(target().c_str()));
    EXPECT_EQ(convError(), code);
    if (!xi.empty()) {
      EXPECT_EQ(std::string(convErrorFile()), xi);
    }
    EXPECT_EQ(readFileBytes(target()), kOldModule);
    EXPECT_EQ(dir.entries(), before);  // no temporary file left
  }

  ScratchDir dir;
  std::unique_ptr<ConvSettings> settings;
  std::unique_ptr<MIDIfile> midi;
  std::unique_ptr<ConvXM> conv;
};
}  // namespace

// The writer's own tests fail single writes at chosen places; this sweeps the whole module, so
// that no write anywhere in the header, the patterns, the instrument headers or the sample data
// can fail unnoticed.
TEST_F(WriterFixture, AFailedWriteAtAnyByteLeavesTheOlderFile) {
  ASSERT_TRUE(conv->writeXM(target().c_str()));
  const std::vector<uint8_t> good = readFileBytes(target());
  ASSERT_GT(midi->patternCount(), 2);
  ASSERT_GT(good.size(), 5000u);
  for (int64_t at = 0; at < static_cast<int64_t>(good.size()); at += at < 400 ? 1 : 13) {
    SCOPED_TRACE(at);
    WriteFaults faults{at, false, false};
    setWriteFaults(&faults);
    expectFailureLeavesOldFile(1);
    setWriteFaults(nullptr);
    if (::testing::Test::HasFailure()) break;
  }
  WriteFaults lastByte{static_cast<int64_t>(good.size()) - 1, false, false};
  setWriteFaults(&lastByte);
  expectFailureLeavesOldFile(1);
  setWriteFaults(nullptr);
  // Without faults the same converter writes the same module again.
  ASSERT_TRUE(conv->writeXM(target().c_str()));
  EXPECT_EQ(readFileBytes(target()), good);
}

TEST_F(WriterFixture, XiFilesThatChangeAfterTheDrumProbe) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    int16_t code;  // 0: the module is written
  };
  const Case cases[] = {
      {"vanished", [](const std::string& p) { fs::remove(p); }, 2},
      {"now a directory", [](const std::string& p) { fs::remove(p); fs::create_directory(p); }, 2},
      {"now a FIFO", [](const std::string& p) { fs::remove(p); mkfifo(p.c_str(), 0644); }, 2},
      {"no XI any more", [](const std::string& p) { writeFileText(p, "Extended Module: "); }, 3},
      {"now 17 samples", [](const std::string& p) {
         XiDesc d = xiInstrument("many", 8);
         d.sampleCount = 17;
         writeXi(p, d);
       }, 3},
      {"sample data cut", [](const std::string& p) {
         std::vector<uint8_t> bytes = readFileBytes(p);
         bytes.resize(bytes.size() - 10);
         writeFileBytes(p, bytes);
       }, 3},
      {"one sample now", [](const std::string& p) { writeXi(p, xiInstrument("one", 32)); }, 0},
  };
  const std::vector<uint8_t> kit = readFileBytes(drums());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(drums());
    if (c.code == 0) {
      ASSERT_TRUE(conv->writeXM(target().c_str()));
      ModuleReport report = inspectModuleFile(target());
      EXPECT_TRUE(report.openmpt.loaded && report.xmp.loaded) << report.openmpt.error;
    } else {
      // In a child with a time limit, so that a reader blocking on the FIFO fails the test.
      const ::testing::TestResult* result =
          ::testing::UnitTest::GetInstance()->current_test_info()->result();
      PeakMemory run = measurePeak([&] {
        int failures = result->total_part_count();
        expectFailureLeavesOldFile(c.code, drums());
        return result->total_part_count() == failures;
      }, 5);
      EXPECT_TRUE(run.finished && run.answer);
    }
    fs::remove_all(drums());
    writeFileBytes(drums(), kit);
  }
  // The program's instrument is read only by the writer: it fails the same way.
  fs::remove(piano());
  expectFailureLeavesOldFile(2, piano());
}

// Root reads files without read permission: as root, the write runs in a child that has become
// the unprivileged user nobody, with the scratch folder open to it.
TEST_F(WriterFixture, UnreadableXiFile) {
  chmod(drums().c_str(), 0);
  if (geteuid() != 0) {
    expectFailureLeavesOldFile(2, drums());
  } else {
    chmod(dir.path().c_str(), 0777);
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    PeakMemory run = measurePeak([&] {
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
      if (access(drums().c_str(), R_OK) == 0) return false;  // the permission must count
      int failures = result->total_part_count();
      expectFailureLeavesOldFile(2, drums());
      return result->total_part_count() == failures;
    }, 5);
    EXPECT_TRUE(run.finished && run.answer);
    chmod(dir.path().c_str(), 0700);
  }
  chmod(drums().c_str(), 0644);
}

namespace {
// The fixture's song with a piano of 16 MB of sample data: a module large enough that a kill
// lands in the middle of writing it.
class KilledWriter : public WriterFixture {
protected:
  void SetUp() override {
    WriterFixture::SetUp();
    writeXi(piano(), xiInstrument("large piano", 16u << 20));
  }

  // Writes the module in a child held halfway through its file, ends the child with the signal
  // and answers how it ended.
  int killMidWrite(int sig, bool namedOnly) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      WriteFaults hold;
      hold.namedOnly = namedOnly;
      hold.stallAtByte = 8 << 20;
      hold.stallFd = fds[1];
      setWriteFaults(&hold);
      alarm(20);  // never outlives the test
      conv->writeXM(target().c_str());
      _exit(3);  // the hold was not reached
    }
    close(fds[1]);
    char byte = 0;
    bool held = pid > 0 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    if (held) kill(pid, sig);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return held && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
};
}  // namespace

// A writer killed mid-write, by SIGKILL or by one of the signals that end a program from the
// terminal or the system, ends as that signal ends it and leaves the older module, unchanged,
// as the only new trace in the folder: the unnamed temporary file dies with the process, and a
// named one is removed by the signal handler before the program ends.
TEST_F(KilledWriter, AWriterKilledMidWriteLeavesOnlyTheOlderModule) {
  writeFileBytes(target(), kOldModule);
  const std::vector<std::string> before = dir.entries();
  struct Case {
    int sig;
    bool namedOnly;
  };
  const Case cases[] = {{SIGKILL, false}, {SIGINT, false}, {SIGTERM, false},
                        {SIGINT, true},   {SIGTERM, true}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.namedOnly ? ", named" : ", unnamed"));
    EXPECT_EQ(killMidWrite(c.sig, c.namedOnly), c.sig);
    EXPECT_EQ(readFileBytes(target()), kOldModule);
    EXPECT_EQ(dir.entries(), before);
  }
  // SIGKILL leaves the named temporary file of the fallback: no handler runs. That is why the
  // unnamed one comes first; the fallback only serves file systems without it.
  ASSERT_TRUE(conv->writeXM(target().c_str()));
  EXPECT_GT(readFileBytes(target()).size(), 16u << 20);
}
