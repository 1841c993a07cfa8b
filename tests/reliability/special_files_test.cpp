// Paths that name no regular file: every reader refuses them at once, and none of them hangs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "scratch.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"
#include "platform/byte_io.h"

namespace {
// Runs fn in a child process that is killed after two seconds; true when fn answered true in
// time. A reader that blocks (a FIFO without a writer) thus fails the test instead of hanging it.
bool answersInTime(const std::function<bool()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(2);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct SpecialPaths {
  ScratchDir dir;
  std::string folder = dir.file("folder.xi");
  std::string fifo = dir.file("fifo.xi");
  std::string missing = dir.file("missing.xi");
  std::string underFile = dir.file("plain.xi/inner.xi");  // a path through a regular file
  SpecialPaths() {
    mkdir(folder.c_str(), 0755);
    mkfifo(fifo.c_str(), 0644);
    writeFileText(dir.file("plain.xi"), "Extended Instrument: ");
  }
  std::vector<std::string> all() const { return {folder, fifo, missing, underFile, "/dev/zero"}; }
};
}  // namespace

TEST(SpecialFiles, ByteReaderOpensOnlyRegularFiles) {
  SpecialPaths paths;
  for (const std::string& path : paths.all()) {
    EXPECT_TRUE(answersInTime([&] {
      ByteReader reader;
      return !reader.open(path.c_str()) && !reader.isOpen();
    })) << path;
  }
  ByteReader reader;
  ASSERT_TRUE(reader.open(paths.dir.file("plain.xi").c_str()));
  EXPECT_EQ(reader.u8(), 'E');  // still an ordinary blocking reader once open
}

// The readers of MIDI, patch and settings files on the same paths (the XI reader's own tests
// cover it): each refuses at once, and writing over a FIFO is refused without touching it.
TEST(SpecialFiles, ReadersAndWritersRefuseThemWithoutBlocking) {
  SpecialPaths paths;
  for (const std::string& path : paths.all()) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(answersInTime([&] {
      ConvSettings s;
      setStartupSettings(s);
      MIDIfile midi(s);
      return !midi.load(path.c_str()) && midiError() == 1;
    }));
    EXPECT_TRUE(answersInTime([&] {
      ConvSettings s;
      setStartupSettings(s);
      setField(s.name[0], "kept");
      return !ReadPatchFile(path, s) && fieldText(s.name[0]) == "kept";
    }));
    EXPECT_TRUE(answersInTime([&] {
      ConvSettings s;
      setStartupSettings(s);
      s.quantize = 3;
      ReadSettingsFile(s, path);  // a file that cannot be read gives every default
      return s.quantize == 0;
    }));
  }
  EXPECT_TRUE(answersInTime([&] {
    ConvSettings s;
    setStartupSettings(s);
    return !WritePatchFile(paths.fifo, s) && !WriteSettingsFile(s, paths.fifo);
  }));
  struct stat st;
  ASSERT_EQ(stat(paths.fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(paths.dir.entries(), (std::vector<std::string>{"fifo.xi", "folder.xi", "plain.xi"}));
}
