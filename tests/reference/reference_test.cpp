// The plain conversion, pinned: every song of data/songs under every option set of
// data/cases.txt, with every extension off, must write exactly the module stored in
// data/expected. The stored modules were made once by make-references; a change to the
// converter that moves a single byte of them changes what users' modules sound like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process_run.h"
#include "scratch.h"

namespace {

struct OptionSet {
  std::string name;
  std::vector<std::string> args;
};

std::string dataDir() { return std::string(std::getenv("TOLVAN_TEST_DATA")) + "/data"; }

std::vector<OptionSet> optionSets() {
  std::vector<OptionSet> sets;
  for (const std::string& line : lines(readFileText(dataDir() + "/cases.txt"))) {
    std::istringstream words(line);
    OptionSet set;
    if (!(words >> set.name) || set.name[0] == '#') continue;
    for (std::string word; words >> word;) set.args.push_back(word);
    sets.push_back(set);
  }
  return sets;
}

std::vector<std::string> songs() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir() + "/songs")) {
    if (entry.path().extension() == ".mid") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first offset where two byte strings differ (their common length when one is a prefix).
std::size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

TEST(ReferenceModules, EveryExtensionOffWritesTheStoredModules) {
  const std::string data = dataDir();
  const std::vector<OptionSet> sets = optionSets();
  const std::vector<std::string> names = songs();
  ASSERT_GE(sets.size(), 5u);
  ASSERT_GE(names.size(), 4u);
  ScratchDir dir;
  for (const OptionSet& set : sets) {
    for (const std::string& song : names) {
      SCOPED_TRACE(song + " under " + set.name);
      const std::string module = song + "-" + set.name + ".XM";
      ProcessSetup run{dir.path(),
                       {"--settings", data + "/TOLVAN.INI", "-p", data + "/set/set.mxp",
                        "--report", "none"}};
      run.args.insert(run.args.end(), set.args.begin(), set.args.end());
      run.args.insert(run.args.end(), {"-o", dir.file(module), data + "/songs/" + song + ".mid"});
      ProcessOutcome outcome = runProcess(TOLVAN_CONVERT, run);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      std::vector<uint8_t> written = readFileBytes(dir.file(module));
      std::vector<uint8_t> stored = readFileBytes(data + "/expected/" + module);
      ASSERT_FALSE(stored.empty());
      EXPECT_EQ(written.size(), stored.size());
      EXPECT_TRUE(written == stored) << "first difference at byte "
                                     << firstDifference(written, stored);
    }
  }
}
