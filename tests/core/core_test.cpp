/*
 * Checks the startup settings and text fields, the error messages, the progress reporter and the
 * message pump hook. The error, the display and the hook are each set by one call and used by a
 * later one, so the tests set them before use. The display and hook tests clear them again at the
 * end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "core/progress.h"

TEST(ConvSettings, StartupValues) {
  auto s = std::make_unique<ConvSettings>();
  setStartupSettings(*s);
  EXPECT_EQ(fieldText(s->patchConfigFile), "gm.mxp");
  EXPECT_EQ(s->quantize, 0);
  EXPECT_EQ(s->roundDown, 0);
  EXPECT_EQ(s->channels, 0);
  EXPECT_EQ(s->drumChan, 10);
  EXPECT_EQ(s->optimization, 3);
  for (int16_t flag : {s->tempo, s->pan, s->volume, s->expression, s->pitch, s->modulation})
    EXPECT_EQ(flag, 1);
  for (uint32_t mask : s->cflags) EXPECT_EQ(mask, 0xFFFFFFFFu);
  EXPECT_EQ(fieldText(s->inst[127]), "");
  EXPECT_EQ(fieldText(s->drumInst), "");
}

TEST(ConvSettings, ProgramNamesKeep29Characters) {
  auto s = std::make_unique<ConvSettings>();
  // The 35 characters are cut to 29 without an error, while the 300-character path below fits its
  // larger field whole.
  setField(s->name[0], std::string(35, 'x'));
  EXPECT_EQ(fieldText(s->name[0]).size(), 29u);
  std::string longPath(300, 'p');
  setField(s->inst[5], longPath);
  EXPECT_EQ(fieldText(s->inst[5]), longPath);
}

TEST(ConvError, Messages) {
  struct Case {
    int16_t code;
    const char* file;
    std::string expected;
  };
  std::string name79(79, 'n');
  // Only codes 2 and 3 put the file name in the text; an empty name leaves just the text around
  // it. Codes outside 1 to 5 give "?".
  const Case cases[] = {
      {1, "", "Can't create the file"},
      {2, "c:\\xi\\drums.xi", "Can't open the instrument file - c:\\xi\\drums.xi"},
      {3, "", "The file -  - is not an XI instrument file"},
      {3, name79.c_str(), "The file - " + name79 + " - is not an XI instrument file"},
      {4, "", "Over 256 patterns are required for this file, use a higher quantization value."},
      {5, "", "Can't allocate the required memory"},
      {0, "", "?"},
      {6, "", "?"},
      {-1, "", "?"},
  };
  for (const Case& c : cases) {
    setConvErrorFile(c.code, c.file);
    EXPECT_EQ(convErrorText(), c.expected) << "code " << c.code;
  }
}

namespace {
// A display that records what the reporters asked of it.
struct RecordingDisplay : ProgressDisplay {
  // Doubles as the busy flag: while it is set, a second reporter finds the display taken and stays
  // detached.
  ProgInt* current = nullptr;
  int begins = 0, refreshes = 0, ends = 0;
  bool busy() const override { return current != nullptr; }
  void begin(ProgInt& r) override { current = &r; ++begins; }
  void refresh() override { ++refreshes; }
  void end() override { current = nullptr; ++ends; }
};

int pumps = 0;
void countPump() { ++pumps; }
}  // namespace

TEST(ProgInt, SilentWithoutDisplayOrSteps) {
  setProgressDisplay(nullptr);
  {
    ProgInt p(5, "Loading MIDI File");
    EXPECT_EQ(p.attached, 0);
    // The count advances even with no display attached.
    EXPECT_EQ(++p, 1);
  }
  RecordingDisplay d;
  setProgressDisplay(&d);
  {
    // A total of zero keeps the reporter detached although a display is installed and free.
    ProgInt p(0, "Optimizing Patterns");
    ++p;
    EXPECT_EQ(p.attached, 0);
  }
  // The counters only go up from zero, so a zero sum means that none of the three calls happened.
  EXPECT_EQ(d.begins + d.refreshes + d.ends, 0);
  // The display is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  setProgressDisplay(nullptr);
}

TEST(ProgInt, DrivesDisplayAndDoesNotNest) {
  RecordingDisplay d;
  setProgressDisplay(&d);
  {
    ProgInt outer(4, "Loading MIDI File");
    EXPECT_EQ(outer.attached, 1);
    EXPECT_STREQ(outer.caption, "Loading MIDI File");
    {
      ProgInt inner(3, "Writing XM File");
      EXPECT_EQ(inner.attached, 0);
      ++inner;
    }
    EXPECT_EQ(d.current, &outer);
    // Five steps against a total of 4 give five refreshes; the inner reporter's step adds none.
    for (int i = 0; i < 5; ++i) ++outer;  // may pass its total
    EXPECT_EQ(outer.count, 5);
  }
  EXPECT_EQ(d.begins, 1);
  EXPECT_EQ(d.refreshes, 5);
  EXPECT_EQ(d.ends, 1);
  EXPECT_EQ(d.current, nullptr);
  setProgressDisplay(nullptr);
}

TEST(PumpMessages, CallsInstalledHookOnly) {
  // The counter is shared by the whole file, so it starts from zero here.
  pumps = 0;
  setPumpHook(nullptr);
  pumpMessages();
  EXPECT_EQ(pumps, 0);
  setPumpHook(countPump);
  pumpMessages();
  EXPECT_EQ(pumps, 1);
  setPumpHook(nullptr);
}
