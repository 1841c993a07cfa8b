// The report's text and JSON forms, from hand-filled records.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/report_forms.h"
#include "report_fixture.h"

namespace {
TEST_F(ReportTest, JsonCarriesEveryFactOnOneLine) {
  drumKit(4);
  conv.drumSampleUsed[1] = 1;
  conv.lostRange = 70000;
  conv.undefinedPrograms[0] = 40;
  setField(settings->name[39], "Bass \"fat\"\\1\t\xe9");
  ReportEntry e{"in/SONG.MID", std::string("in/SONG.XM"), true, "", "", report(), {}};
  EXPECT_EQ(reportJson(e),
            "{\"version\":1,\"file\":\"in/SONG.MID\",\"output\":\"in/SONG.XM\",\"ok\":true,"
            "\"skipped\":false,\"error\":null,"
            "\"midi\":{\"format\":1,\"tracks\":3,\"channels\":2,\"bars\":5,\"notes\":8,\"pan\":2,"
            "\"volume\":2,\"expression\":1,\"pitch\":3,\"tempo\":2,\"modulation\":1},"
            "\"xm\":{\"channels\":6,\"length\":5,\"patterns\":4,\"instruments\":2,\"notes\":7,"
            "\"lost\":{\"channels\":0,\"instruments\":0,\"beforeProgram\":0,\"drums\":0,"
            "\"zeroVolume\":0,"
            "\"range\":70000,\"total\":70000},"
            "\"undefinedPrograms\":[{\"program\":39,\"name\":\"Bass \\\"fat\\\"\\\\1\\t\\u00e9\"}],"
            "\"drumKit\":true,\"unusedDrums\":[2,3]}}");
  ReportEntry failed{"NONE.MID", std::nullopt, false, "File Error", "Can't open the file", {}, {}};
  EXPECT_EQ(reportJson(failed),
            "{\"version\":1,\"file\":\"NONE.MID\",\"output\":null,\"ok\":false,\"skipped\":false,"
            "\"error\":{\"title\":\"File Error\",\"message\":\"Can't open the file\",\"file\":\"\","
            "\"reason\":\"\",\"hint\":\"\"},\"midi\":null,\"xm\":null}");
}

TEST(JsonString, KeepsUtf8AndTakesOtherBytesAsLatin1) {
  EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(jsonString("\xc3"), "\"\\u00c3\"");          // a sequence cut short
  EXPECT_EQ(jsonString("\xc0\xaf"), "\"\\u00c0\\u00af\"");  // an overlong form
  EXPECT_EQ(jsonString("\xed\xa0\x80"), "\"\\u00ed\\u00a0\\u0080\"");  // a surrogate
  EXPECT_EQ(jsonString(std::string("a\0b\x7f", 4)), "\"a\\u0000b\\u007f\"");
}

// A file name keeps its bytes: one that is not UTF-8 becomes a lone surrogate U+DC80..U+DCFF,
// which a reader turns back into the byte (Python: "surrogateescape").
TEST(JsonPath, GivesBytesThatAreNotUtf8AsEscapedSurrogates) {
  EXPECT_EQ(jsonPath("caf\xc3\xa9.mid"), "\"caf\xc3\xa9.mid\"");
  EXPECT_EQ(jsonPath("caf\xe9.mid"), "\"caf\\udce9.mid\"");
  EXPECT_EQ(jsonPath("\xed\xa0\x80"), "\"\\udced\\udca0\\udc80\"");
  EXPECT_EQ(jsonPath("a\"\\\n"), "\"a\\\"\\\\\\n\"");
}

TEST_F(ReportTest, TextShowsTheDialogsFactsForATerminal) {
  drumKit(3);
  conv.drumSampleUsed[1] = 1;
  conv.lostDrums = 2;
  conv.undefinedPrograms[0] = 40;
  conv.undefinedPrograms[1] = 5;
  setField(settings->name[39], "Synth Bass 1");
  ReportEntry e{"SONG.MID", std::nullopt, true, "", "", report(), {}};
  EXPECT_EQ(reportText(e),
            "SONG.MID  (dry run: nothing written)\n"
            "  MIDI file      format 1, tracks 3, channels 2, bars 5\n"
            "  MIDI events    notes 8, pan 2, volume 2, expression 1, modulation 1, pitch 3, "
            "tempo 2\n"
            "  XM module      channels 6, length 5, patterns 4, instruments 2, notes 7\n"
            "  Lost notes     channels 0, instruments 0, drums 2, zero volume 0, range 0, "
            "total 2\n"
            "  Undefined      39 : Synth Bass 1\n"
            "                 4 : \n"
            "  Unused drums   2\n");
  e.output = "SONG.XM";
  EXPECT_EQ(reportText(e).substr(0, 22), "SONG.MID  ->  SONG.XM\n");
  ReportEntry failed{"NONE.MID", std::nullopt, false, "File Error", "Can't open the file", {}, {}};
  EXPECT_EQ(reportText(failed), "NONE.MID  (failed: nothing written)\n");
}
}  // namespace
