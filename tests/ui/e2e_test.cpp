// The desktop program as a user meets it: started in a folder with a settings file and a patch
// set, a MIDI path typed into the first edit box, Enter for CONVERT, the report, Enter for SAVE,
// and the XM file beside the MIDI file. Input comes as real X events from xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>

#include "midi_builder.h"
#include "module_check.h"
#include "patch_builder.h"
#include "scratch.h"
#include "screenshot.h"
#include "xi_builder.h"

namespace {

using namespace std::chrono_literals;

// The program as a child process, ended by its pid if the test leaves it running.
class Program {
public:
  explicit Program(const std::string& dir) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl(TOLVAN_EXE, "tolvan", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits up to the time for the program to end; its exit status, or -1.
  int waitExit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

std::string xdo(const std::string& args) {
  std::string out;
  runCommand(std::string(TIMEOUT) + " 10 " + std::string(XDOTOOL) + " " + args, &out);
  return out;
}

// One pixel of a window as red, green, blue.
struct Rgb {
  int r = -1, g = -1, b = -1;
};
Rgb pixel(const std::string& window, int x, int y) {
  std::string out;
  runCommand(std::string(TOLVAN_IMPORT) + " -window " + window + " -crop 1x1+" + std::to_string(x) +
                 "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null",
             &out);
  // "0,0: (212,212,210)  #D4D4D2 ...": the three numbers in the first parentheses.
  Rgb p;
  std::size_t open = out.find('(');
  if (open != std::string::npos &&
      std::sscanf(out.c_str() + open, "(%d,%d,%d)", &p.r, &p.g, &p.b) != 3)
    p = Rgb{};
  return p;
}

// Polls until the condition holds or the time is up.
template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = 10000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// The report's list box is white where the main dialog is grey and the wait picture tinted.
bool reportShown(const std::string& window) {
  Rgb p = pixel(window, 30, 150);
  return p.r >= 240 && p.r == p.g && p.g == p.b;
}
bool mainDialogShown(const std::string& window) {
  Rgb p = pixel(window, 30, 150);
  return p.r == 212 && p.g == 212 && p.b == 210;
}

// Four bars of a melody on channel 1 and a few drum notes on channel 10.
void writeSong(const std::string& path) {
  SmfTrack tempo = {{0, smf::tempo(500000)}, {0, smf::endOfTrack()}};
  SmfTrack melody = {{0, smf::trackName("Melody")}, {0, {0xC0, 0}}};
  for (int i = 0; i < 16; ++i) {
    melody.push_back({0, {0x90, static_cast<uint8_t>(60 + i % 8), 100}});
    melody.push_back({90, {0x80, static_cast<uint8_t>(60 + i % 8), 0}});
    melody.push_back({6, {0xB0, 7, static_cast<uint8_t>(100 - i)}});
  }
  melody.push_back({0, smf::endOfTrack()});
  SmfTrack drums;
  for (int i = 0; i < 8; ++i) {
    drums.push_back({i == 0 ? 0u : 190u, {0x99, static_cast<uint8_t>(i % 2 ? 38 : 36), 110}});
    drums.push_back({2, {0x89, static_cast<uint8_t>(i % 2 ? 38 : 36), 0}});
  }
  drums.push_back({0, smf::endOfTrack()});
  SmfBuilder().format(1).division(96).track(tempo).track(melody).track(drums).write(path);
}

TEST(DesktopProgram, TypeConvertSaveAndTheModuleLoads) {
  ScratchDir dir;
  writeSong(dir.file("song.mid"));
  writeXi(dir.file("piano.xi"), xiInstrument("Piano", 256));
  std::array<uint8_t, 96> keys{};
  keys[36] = 1;  // key-map entry 0 is "no drum": sample 0 stays silent
  keys[38] = 2;
  writeXi(dir.file("kit.xi"), xiDrumKit("Kit",
                                        {xiSample("silence", 16, 0), xiSample("kick", 128, 3),
                                         xiSample("snare", 128, 9)},
                                        keys));
  PatchBuilder()
      .name(0, "Piano")
      .inst(0, dir.file("piano.xi"))
      .drumChan(10)
      .drumInst(dir.file("kit.xi"))
      .write(dir.file("set.mxp"));
  SettingsBuilder().value("Channels", 0).patchConfigFile("set.mxp").write(dir.file("TOLVAN.INI"));

  Program program(dir.path());
  std::string window = xdo("search --sync --onlyvisible --name '^TOLVAN File Converter v1.1$'");
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << "the main window did not appear";
  ASSERT_TRUE(waitFor([&] { return mainDialogShown(window); }));
  EXPECT_TRUE(screenshot(std::stoul(window), "main_window"));

  xdo("windowfocus --sync " + window);
  xdo("type --delay 5 '" + dir.file("song.mid") + "'");
  xdo("key Return");
  ASSERT_TRUE(waitFor([&] { return reportShown(window); })) << "no report";
  EXPECT_TRUE(screenshot(std::stoul(window), "report_dialog"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("song.XM")));  // nothing before SAVE

  xdo("key Return");
  ASSERT_TRUE(waitFor([&] { return mainDialogShown(window); })) << "the main dialog did not return";
  ASSERT_TRUE(std::filesystem::exists(dir.file("song.XM")));
  EXPECT_EQ(xdo("search --onlyvisible --name 'Error'"), "");  // SAVE succeeded without a message
  ModuleReport module = inspectModuleFile(dir.file("song.XM"));
  EXPECT_TRUE(module.openmpt.loaded) << module.openmpt.error;
  EXPECT_TRUE(module.xmp.loaded) << module.xmp.error;
  EXPECT_EQ(module.openmpt.counts.instruments, 2);
  EXPECT_GE(module.openmpt.counts.channels, 2);
  EXPECT_EQ(module.openmpt.counts.channels % 2, 0);

  // Escape acts as EXIT: the settings are written and the program ends.
  std::filesystem::remove(dir.file("TOLVAN.INI"));
  xdo("key Escape");
  EXPECT_EQ(program.waitExit(10000ms), 0);
  std::string settings = readFileText(dir.file("TOLVAN.INI"));
  EXPECT_NE(settings.find("Channels=0\n"), std::string::npos);  // Auto stays Auto
  EXPECT_NE(settings.find("PatchConfigFile=set.mxp\n"), std::string::npos);
}

}  // namespace
