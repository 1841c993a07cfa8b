// Paths that name no regular file: every reader refuses them at once, and none of them hangs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch.h"
#include "xm/byte_io.h"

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
