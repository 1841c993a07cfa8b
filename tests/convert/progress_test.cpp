// What the pass's stages show on the progress display and how often they pump messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/progress.h"
#include "song.h"

namespace {

// Records every stage that attaches: its caption, its total and the steps it made.
class StageLog : public ProgressDisplay {
public:
  struct Stage {
    std::string caption;
    int total;
    int steps;
  };
  bool busy() const override { return current_ != nullptr; }
  void begin(ProgInt& reporter) override {
    current_ = &reporter;
    stages.push_back({reporter.caption, reporter.total, 0});
  }
  void refresh() override { stages.back().steps = current_->count; }
  void end() override { current_ = nullptr; }
  std::vector<Stage> stages;

private:
  ProgInt* current_ = nullptr;
};

int pumps = 0;
void countPump() { ++pumps; }

class ConvertProgress : public ::testing::Test {
protected:
  void SetUp() override {
    setProgressDisplay(&log);
    pumps = 0;
    setPumpHook(countPump);
  }
  void TearDown() override {
    setProgressDisplay(nullptr);
    setPumpHook(nullptr);
  }
  StageLog log;
};

}  // namespace

TEST_F(ConvertProgress, StagesOfAnAutoConversion) {
  Song song(0);
  song.settings->optimization = 1;
  song.patterns(3);
  ASSERT_EQ(song.conv().requiredChannels(), 2);
  song.settings->channels = 2;
  ASSERT_TRUE(song.convert());
  ASSERT_EQ(log.stages.size(), 3u);
  EXPECT_EQ(log.stages[0].caption, "Calculating Required Channels");
  EXPECT_EQ(log.stages[0].total, 3);
  EXPECT_EQ(log.stages[0].steps, 3);
  EXPECT_EQ(log.stages[1].caption, "Converting Data");
  EXPECT_EQ(log.stages[1].total, 3);
  EXPECT_EQ(log.stages[1].steps, 3);
  EXPECT_EQ(log.stages[2].caption, "Optimizing Patterns");
  EXPECT_EQ(log.stages[2].total, 2);
  EXPECT_EQ(log.stages[2].steps, 2);
  EXPECT_EQ(pumps, 3 + 3 + 2);
  EXPECT_FALSE(log.busy());
}

// A song of one pattern has nothing to compare: the optimisation's reporter stays silent.
TEST_F(ConvertProgress, OnePatternOptimisationStaysSilent) {
  Song song(2);
  song.settings->optimization = 1;
  ASSERT_TRUE(song.convert());
  ASSERT_EQ(log.stages.size(), 1u);
  EXPECT_EQ(log.stages[0].caption, "Converting Data");
  EXPECT_EQ(pumps, 1);
}
