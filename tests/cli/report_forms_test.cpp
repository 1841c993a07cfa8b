// The report's text and JSON forms, from hand-filled records.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/report_forms.h"
#include "report_fixture.h"
#include "report_json.h"

namespace {
TEST_F(ReportTest, JsonCarriesEveryFactOnOneLine) {
  drumKit(4);
  conv.drumSampleUsed[1] = 1;
  conv.lostRange = 70000;
  conv.undefinedPrograms[0] = 40;
  setField(settings->name[39], "Bass \"fat\"\\1\t\xe9");
  ReportEntry e{"in/SONG.MID", std::string("in/SONG.XM"), true, "", "", report(), {}};
  std::string line = reportJson(e);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  Json j = reportObject(line);
  EXPECT_EQ(j["file"], "in/SONG.MID");
  EXPECT_EQ(j["output"], "in/SONG.XM");
  EXPECT_EQ(j["midi"], Json::parse(R"({"format":1,"tracks":3,"channels":2,"bars":5,"notes":8,
      "pan":2,"volume":2,"expression":1,"pitch":3,"tempo":2,"modulation":1})"));
  EXPECT_EQ(j["xm"], Json::parse(R"({"channels":6,"length":5,"patterns":4,"instruments":2,
      "notes":7,"lost":{"channels":0,"instruments":0,"beforeProgram":0,"drums":0,"zeroVolume":0,
      "range":70000,"total":70000},"undefinedPrograms":[{"program":39,
      "name":"Bass \"fat\"\\1\t\u00e9"}],"drumKit":true,"unusedDrums":[2,3]})"));

  ReportEntry failed{"NONE.MID", std::nullopt, false, "File Error", "Can't open the file", {}, {}};
  failed.errorFile = "NONE.MID";
  failed.errorHint = "-q 16 would fit";
  EXPECT_EQ(reportObject(reportJson(failed)),
            Json::parse(R"({"version":1,"file":"NONE.MID","output":null,"ok":false,
                "skipped":false,"error":{"title":"File Error","message":"Can't open the file",
                "file":"NONE.MID","reason":"","hint":"-q 16 would fit"},"midi":null,"xm":null})"));
}

// Objects and lists in any nesting, empty ones too: a reader gets back what was written.
TEST(JsonWriterTest, NestsObjectsAndListsWithTheirCommas) {
  JsonWriter w;
  w.beginObject().key("a").beginArray().end().key("b").beginObject().end();
  w.key("c").beginArray().number(-1).beginArray().number(2u).end().beginObject().key("d").null();
  w.end().boolean(false).end().key("e").fixed(2.0 / 3, 3).key("f").fixed(1.0 / 0.0, 2).end();
  EXPECT_EQ(w.json(), R"({"a":[],"b":{},"c":[-1,[2],{"d":null},false],"e":0.667,"f":null})");
}

// The bytes of the escaping stay as they are (readers of earlier reports rely on them); the
// Latin-1 form reads back as the characters.
TEST(JsonString, KeepsUtf8AndTakesOtherBytesAsLatin1) {
  EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(jsonString("\xc3"), "\"\\u00c3\"");          // a sequence cut short
  EXPECT_EQ(jsonString("\xc0\xaf"), "\"\\u00c0\\u00af\"");  // an overlong form
  EXPECT_EQ(jsonString("\xed\xa0\x80"), "\"\\u00ed\\u00a0\\u0080\"");  // a surrogate
  EXPECT_EQ(jsonString(std::string("a\0b\x7f", 4)), "\"a\\u0000b\\u007f\"");
  EXPECT_EQ(Json::parse(jsonString("caf\xe9\xc3\xa9\x01")), "caf\u00e9\u00e9\u0001");
}

// A file name keeps its bytes: one that is not UTF-8 becomes a lone surrogate U+DC80..U+DCFF,
// which a reader turns back into the byte (Python: "surrogateescape").
TEST(JsonPath, GivesBytesThatAreNotUtf8AsEscapedSurrogates) {
  EXPECT_EQ(jsonPath("caf\xc3\xa9.mid"), "\"caf\xc3\xa9.mid\"");
  // The byte is added to 0xDC00: 0xE9 becomes U+DCE9. Valid UTF-8, as in the line before, passes
  // through unchanged.
  EXPECT_EQ(jsonPath("caf\xe9.mid"), "\"caf\\udce9.mid\"");
  // An encoded surrogate is not valid UTF-8, so its three bytes are escaped one by one and cannot
  // be mistaken for a single escaped byte.
  EXPECT_EQ(jsonPath("\xed\xa0\x80"), "\"\\udced\\udca0\\udc80\"");
  EXPECT_EQ(jsonPath("a\"\\\n"), "\"a\\\"\\\\\\n\"");
}

TEST_F(ReportTest, TextShowsTheDialogsFactsForATerminal) {
  drumKit(3);
  conv.drumSampleUsed[1] = 1;
  conv.lostDrums = 2;
  conv.undefinedPrograms[0] = 40;
  // Two entries check the layout: only the first line carries the "Undefined" label, the second is
  // indented under it. Stored as 40 and 5, they show as 39 and 4, and a program without a name
  // still gets its line.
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
  // Only the heading depends on the output name. Its text is 22 characters with the line end,
  // which is the length compared.
  e.output = "SONG.XM";
  EXPECT_EQ(reportText(e).substr(0, 22), "SONG.MID  ->  SONG.XM\n");
  // A failed entry gives its heading alone; the error's title and message are not part of this
  // text.
  ReportEntry failed{"NONE.MID", std::nullopt, false, "File Error", "Can't open the file", {}, {}};
  EXPECT_EQ(reportText(failed), "NONE.MID  (failed: nothing written)\n");
}
}  // namespace
