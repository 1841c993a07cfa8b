// tolvan-sf2xi where its writes meet the system: banks that are no regular file, standard
// output that is closed or full, a disk that fails part way through a rebuild, signals while
// a set is named, and outputs that would replace the bank.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "scratch.h"
#include "sf2_fixture.h"

namespace fs = std::filesystem;

namespace {
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell line with the tool's path as $T; answers the exit status (-1: no exit).
int shell(const std::string& line) {
  std::string cmd = "T=" + quote(SF2XI_TOOL) + "; " + line;
  int status = std::system(("bash -c " + quote(cmd)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Programs 0 and 1 with a short sample, program 2 with a long one (about 400 KB of XI).
void writeBank(const std::string& path) {
  FxBank b;
  FxSample small, large;
  small.data = fxSine(50, 2000);
  large.data = fxSine(60, 200000);
  b.samples = {small, large};
  b.instruments = {FxInstrument{"s", {{{53, 0}}}}, FxInstrument{"l", {{{53, 1}}}}};
  for (uint16_t p = 0; p < 3; ++p) {
    b.presets.push_back(FxPreset{"Prog " + std::to_string(p), p, 0, {{{41, p == 2 ? 1 : 0}}}});
  }
  writeFileBytes(path, buildSf2(b));
}

// Every file of the folder with its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> contents(const std::string& dir) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
  for (const std::string& name : sortedEntries(dir)) {
    all.emplace_back(name, readFileBytes(dir + "/" + name));
  }
  return all;
}

class Sf2xiWrites : public ::testing::Test {
protected:
  Sf2xiWrites() { writeBank(dir.file("b.sf2")); }
  std::string bank() const { return quote(dir.file("b.sf2")); }
  std::string out() const { return quote(dir.file("out")); }
  std::string err() const { return readFileText(dir.file("err")); }
  ScratchDir dir;
};

// A FIFO with no writer is refused at once instead of waited on (a hang fails with 124).
TEST_F(Sf2xiWrites, ABankThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(shell("timeout 20 \"$T\" " + quote(dir.file("fifo")) + " " + out() + " 2>" +
                  quote(dir.file("err"))), 1);
  EXPECT_NE(err().find("not a regular file"), std::string::npos) << err();
}

// Standard output that cannot take the account (a reader gone, a full device) is status 1
// with the reason, after the whole set and its patch file were written. (The reader, true,
// is gone long before the account is printed, at the end.)
TEST_F(Sf2xiWrites, StandardOutputThatFailsIsStatusOne) {
  for (const char* to : {"| true; exit ${PIPESTATUS[0]}", "> /dev/full"}) {
    SCOPED_TRACE(to);
    fs::remove_all(dir.file("out"));
    EXPECT_EQ(shell("\"$T\" " + bank() + " " + out() + " 2>" +
                    quote(dir.file("err")) + " " + to), 1);
    EXPECT_NE(err().find("tolvan-sf2xi: standard output: can't write: "), std::string::npos)
        << err();
    EXPECT_TRUE(fs::exists(dir.file("out/gm.mxp")));
    EXPECT_TRUE(fs::exists(dir.file("out/gm002.xi")));
  }
}

// A rebuild that fails part way (here program 2's file is over the file size limit) names the
// reason and leaves the older set as it was: no new file beside the old ones under the old
// patch file.
TEST_F(Sf2xiWrites, AFailedRebuildLeavesTheOlderSetWhole) {
  ASSERT_EQ(shell("\"$T\" -q --headroom 12 " + bank() + " " + out()), 0);
  auto before = contents(dir.file("out"));
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(shell("trap '' XFSZ; ulimit -f 100; \"$T\" -q " + bank() + " " + out() + " 2>" +
                  quote(dir.file("err"))), 1);
  EXPECT_NE(err().find("gm002.xi: can't write the instrument file: File too large"),
            std::string::npos) << err();
  EXPECT_TRUE(contents(dir.file("out")) == before);
}

// SIGTERM at any moment of a rebuild (every file then replaces an older one under a hidden
// name first) leaves no hidden file.
TEST_F(Sf2xiWrites, ASignalDuringARebuildLeavesNoHiddenFile) {
  ASSERT_EQ(shell("\"$T\" -q " + bank() + " " + out()), 0);
  std::mt19937 rng(6);
  for (int i = 0; i < 30; ++i) {
    std::string delay = std::to_string(rng() % 40000 / 1e6);
    shell("\"$T\" -q " + bank() + " " + out() + " & sleep " + delay + "; kill -TERM $!; wait");
  }
  for (const std::string& name : sortedEntries(dir.file("out"))) {
    EXPECT_EQ(name.rfind(".tolvan-", 0), std::string::npos) << name;
  }
}

// A set whose files would replace the bank (a link to it among the set's names) is refused
// before anything is written.
TEST_F(Sf2xiWrites, AnOutputThatIsTheBankIsRefused) {
  fs::create_directory(dir.file("out"));
  fs::create_symlink(dir.file("b.sf2"), dir.file("out/gm001.xi"));
  std::vector<uint8_t> bankBytes = readFileBytes(dir.file("b.sf2"));
  EXPECT_EQ(shell("\"$T\" -q " + bank() + " " + out() + " 2>" + quote(dir.file("err"))), 1);
  EXPECT_NE(err().find("gm001.xi: can't write the instrument file: it is the SoundFont the set "
                       "is built from"), std::string::npos) << err();
  EXPECT_EQ(readFileBytes(dir.file("b.sf2")), bankBytes);
  EXPECT_FALSE(fs::exists(dir.file("out/gm.mxp")));
}
}  // namespace
