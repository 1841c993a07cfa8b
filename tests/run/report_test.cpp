// The report's facts and their dialog form, from hand-filled records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "report_fixture.h"
#include "run/conversion_report.h"

namespace {
TEST_F(ReportTest, UndefinedPatchesKeepTheConvertersOrderWithTheirNames) {
  EXPECT_EQ(undefinedPatchLines(report()),
            (std::vector<std::string>{"Undefined Patches :", "  none"}));
  setField(settings->name[39], "Synth Bass 1");
  // Entries hold the program number plus one: 40 is reported as 39 with the text of name[39], and
  // 5 as 4. The larger comes first, so a sorted list would fail here.
  conv.undefinedPrograms[0] = 40;
  conv.undefinedPrograms[1] = 5;
  EXPECT_EQ(undefinedPatchLines(report()),
            (std::vector<std::string>{"Undefined Patches :", "  39 : Synth Bass 1",
                                      "  4 : (Electric Piano 1)"}));
}

TEST_F(ReportTest, UnusedDrumsListOnlyExistingSamplesAfterSampleZero) {
  EXPECT_EQ(unusedDrumsText(report()), "not used");
  drumKit(8);
  // Of samples 0 to 7 this leaves 0, 2 and 6 unmarked; sample 0 is unmarked too, yet the expected
  // text leaves it out.
  for (int s : {1, 3, 4, 5, 7}) conv.drumSampleUsed[s] = 1;
  EXPECT_EQ(unusedDrumsText(report()), "2 6 ");
  conv.drumSampleUsed[2] = conv.drumSampleUsed[6] = 1;
  EXPECT_EQ(unusedDrumsText(report()), "none");
  // An entry after the end of the table is not part of it.
  std::memset(conv.instrumentTable, 0, sizeof conv.instrumentTable);
  // Entries 0 and 1 are now zero, and the first zero ends the table, so the drum entry at index 2
  // must not count.
  conv.instrumentTable[2] = kDrumInstrument;
  EXPECT_EQ(unusedDrumsText(report()), "not used");
}

TEST_F(ReportTest, LostNotesAddUpWithoutWrapping) {
  conv.lostChannels = 1;
  conv.lostNoInstrument = 2;
  conv.lostDrums = 3;
  conv.lostZeroVolume = 4;
  conv.lostRange = 5;
  EXPECT_EQ(report().lostTotal, 15u);
  conv.lostChannels = conv.lostNoInstrument = conv.lostDrums = conv.lostZeroVolume =
      conv.lostRange = 0xFFFFFFFFu;
  // The sum is 21474836475; added in 32 bits it would wrap to 4294967291.
  EXPECT_EQ(report().lostTotal, 5 * uint64_t{0xFFFFFFFFu});
}

}  // namespace
