// The option helpers of tolvan-convert: channel lists and the bar.
#include <gtest/gtest.h>

#include <memory>

#include "cli/cli_options.h"
#include "cli/terminal_progress.h"

namespace {
TEST(ChannelList, RangesAndSinglesWithinOneTo32) {
  // Channel n is bit n-1: "1-8,12" gives 0xFF for 1 to 8 plus 0x800 for 12, so 0x8FF. A repeated
  // channel counts once. Any bad part refuses the whole list.
  struct Case {
    const char* text;
    std::optional<uint32_t> mask;
  } cases[] = {
      {"1", 0x1u},        {"1-8,12", 0x8FFu},   {"32", 0x80000000u}, {"1-32", 0xFFFFFFFFu},
      {"3,3", 0x4u},      {"0", std::nullopt},  {"33", std::nullopt}, {"8-1", std::nullopt},
      {"", std::nullopt}, {"1,", std::nullopt}, {"1-", std::nullopt}, {"a", std::nullopt},
      {"+1", std::nullopt}, {"1 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseChannelList(c.text), c.mask) << c.text;
}

TEST(ChannelList, AllowNamesAMidiChannelOneTo16) {
  // The MIDI channel stays a number counted from 1, while the list after "=" becomes a mask: 1-4
  // is 0xF.
  EXPECT_EQ(parseAllow("10=1-4"), std::make_pair(10, 0xFu));
  for (const char* bad : {"0=1", "17=1", "=1", "1=", "1", "1=0"}) {
    EXPECT_FALSE(parseAllow(bad)) << bad;
  }
}

TEST(ProgressLine, ShowsTheShareDoneWithinTheBar) {
  // One of four steps fills 2 of 8 cells. A count above the total stops at 100%, and a negative
  // total shows 0%.
  EXPECT_EQ(progressLine("Converting Data", 1, 4, 8),
            "Converting Data                [##......]  25%");
  EXPECT_EQ(progressLine("Writing XM File", 9, 4, 4), "Writing XM File                [####] 100%");
  EXPECT_EQ(progressLine("Loading MIDI File", 3, -5, 4),
            "Loading MIDI File              [....]   0%");
}
}  // namespace
