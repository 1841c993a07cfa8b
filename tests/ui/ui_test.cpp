/*
 * Drives the main window, the conversion report and the progress gadget through real FLTK widgets,
 * as a user would, and checks what comes back. Input files are written into a scratch working
 * folder, a dialog or the whole application is opened on them, and notify() stands in for the
 * clicks. Questions that would wait for a person go to a scripted responder, which records them
 * and answers at once, so a handler runs to its end inside the call. The tests then compare
 * recorded boxes, control texts, settings, pixels and written files. The responder, the pump hook,
 * the gadget pointer and FLTK's event fields are process-wide, so whatever a test installs there
 * has to be undone before its objects go.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/progress.h"
#include "gui/common_dialogs.h"
#include "gui/desktop.h"
#include "gui/frame.h"
#include "gui/widgets.h"
#include "gui/pump.h"
#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "storage/patch_file.h"
#include "ui/artwork.h"
#include "ui/blank_dialog.h"
#include "ui/info_dialog.h"
#include "ui/progress_gadget.h"
#include "ui/resources.h"
#include "ui/tolvan_app.h"
#include "ui/tolvan_dialog.h"
#include "screenshot.h"
#include "work_dir.h"
#include "xi_builder.h"

#include <FL/x.H>
#include <cstring>

using namespace ui;
using gui::Notify;

namespace {

// Answers message boxes, file dialogs, modal dialogs and help as a test script says.
class Script : public gui::Responder {
public:
  // The owner is kept for comparison with a dialog's address; it may outlive the dialog, so it is
  // not to be dereferenced.
  struct Box {
    gui::Dialog* owner;
    std::string text, caption;
  };
  std::vector<Box> boxes;
  std::vector<gui::FileDialogRequest> fileRequests;
  // Answers are used up from the front, one per request; a request that finds the list empty is
  // cancelled too.
  std::vector<std::string> fileAnswers;  // "" cancels
  std::vector<int> helpContexts;
  std::function<int(gui::Dialog&)> onExecute = [](gui::Dialog&) { return 2; };

  // The box is answered with 1 without waiting, so tests learn about errors from the recorded list
  // and not from a blocked run.
  int messageBox(gui::Dialog* owner, const std::string& text, const std::string& caption) override {
    boxes.push_back({owner, text, caption});
    return 1;
  }
  // The request is copied before it is answered, so the record holds the presets the dialog would
  // have opened with, and cancelled requests are counted as well.
  bool fileDialog(gui::Dialog*, gui::FileDialogRequest& req) override {
    fileRequests.push_back(req);
    std::string answer = fileAnswers.empty() ? "" : fileAnswers.front();
    if (!fileAnswers.empty()) fileAnswers.erase(fileAnswers.begin());
    if (answer.empty()) return false;
    req.chosen = answer;
    return true;
  }
  // The dialog is alive during this call, so a test's onExecute can read its controls or send it
  // clicks before returning the id that ends it.
  int execute(gui::Dialog& d) override { return onExecute(d); }
  void help(gui::Dialog*, const gui::HelpBook&, int context) override {
    helpContexts.push_back(context);
  }
};

// Each test runs in a fresh folder, with every question answered by the script.
class UiTest : public ::testing::Test {
protected:
  // The order of these members matters: inDir is built from dir's path, and since destruction runs
  // in reverse, the working folder is given up before the folder itself goes.
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Script script;
  void SetUp() override {
    gui::applyLook();
    gui::setResponder(&script);
  }
  // The responder is a plain pointer to a member of this fixture, so it is taken out here, before
  // the fixture is destroyed.
  void TearDown() override { gui::setResponder(nullptr); }

  // Settings and patch file are read from the working folder while this runs, so a test writes
  // them first. Without a gm.mxp the script already holds one box when this returns.
  std::unique_ptr<tolvanDialog> openDialog() {
    auto d = std::make_unique<tolvanDialog>();
    d->Create(nullptr, 0, 0);
    return d;
  }
  // The user picks an entry of a list: the selection changes, then the dialog is told.
  static void pick(tolvanDialog& d, int id, int index) {
    // The index is a position counted from 0, not the number shown: entry 1 of the MIDI channel
    // list is channel 2.
    d.SetSelIndex(id, index);
    d.notify(Notify::SelChanged, id);
  }
  // Read afresh from the disk at each call, so it shows what has been written and not what the
  // dialog holds.
  std::string settingsText() { return readFileText(dir.file("TOLVAN.INI")); }
};

// Exactly one box is expected, for the patch file; a missing settings file is silent. The text is
// matched with rfind at position 0, which can succeed only at the start, so anything after the
// hint is left open.
TEST_F(UiTest, StartsWithDefaultsWhenNeitherSettingsNorPatchFileExist) {
  auto d = openDialog();
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].owner, nullptr);
  // A first start says how to get a set (no system SoundFont is offered here: none is found).
  EXPECT_EQ(script.boxes[0].text.rfind("Patch file - gm.mxp doesn't exist\n"
                                       "gm.mxp: No such file or directory\n\nNo instrument set "
                                       "yet: press Load and choose a SoundFont bank (.sf2)", 0),
            0u) << script.boxes[0].text;
  EXPECT_EQ(script.boxes[0].caption, "Patch File Load Error");
  EXPECT_EQ(d->IsChecked(kIdQuant64), 1);
  EXPECT_EQ(d->IsChecked(kIdRoundNearest), 1);
  EXPECT_EQ(d->IsChecked(kIdRoundDown), 0);
  EXPECT_EQ(d->GetString(kIdChannels, d->GetSelIndex(kIdChannels)), "Auto");
  // "Auto" plus the sixteen even counts from 2 to 32 make 17 entries.
  EXPECT_EQ(d->GetCount(kIdChannels), 17);
  for (int id : {kIdPan, kIdPitch, kIdVolume, kIdExpression, kIdTempo, kIdModulation,
                 kIdOptPatterns, kIdOptDrums})
    EXPECT_EQ(d->IsChecked(id), 1) << id;
  // The 32 boxes are the bits of one channel's mask, with ids in bit order: box 105 is bit 3 and
  // box 130 is bit 28, so the first id is 102.
  for (int e = 0; e < 32; ++e) EXPECT_EQ(d->IsChecked(kIdFirstChannelBox + e), 1) << e;
  EXPECT_EQ(d->GetSelIndex(kIdProgram), 0);
  EXPECT_EQ(d->GetText(kIdName), "");
  EXPECT_EQ(d->GetText(kIdInst), "");
  EXPECT_EQ(d->GetString(kIdDrumChan, d->GetSelIndex(kIdDrumChan)), "10");
  EXPECT_EQ(d->GetText(kIdDrumInst), "");
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - ");
  EXPECT_EQ(d->GetText(kIdMidiFile), "");
  EXPECT_EQ(d->maskChannel, 0);
}

// The list has no odd counts, so an odd setting is shown as the even one below it, and reading the
// controls back stores that: 5 becomes "4" and then 4. Auto is stored as 0.
TEST_F(UiTest, ChannelEntriesAutoEvenAndOdd) {
  struct Case {
    int stored;
    std::string shown;
    int storedBack;
  };
  for (const Case& c : {Case{0, "Auto", 0}, Case{32, "32", 32}, Case{5, "4", 4}, Case{2, "2", 2}}) {
    SettingsBuilder().value("Channels", c.stored).write(dir.file("TOLVAN.INI"));
    auto d = openDialog();
    EXPECT_EQ(d->GetString(kIdChannels, d->GetSelIndex(kIdChannels)), c.shown) << c.stored;
    // This copies from the controls into settings; before it, the stored value would still be what
    // the file had.
    d->GetSettings();
    EXPECT_EQ(d->settings.channels, c.storedBack) << c.stored;
  }
}

TEST_F(UiTest, ChannelBoxFollowsTheMidiChannelAcrossASwitch) {
  auto d = openDialog();
  // Check changes the box alone. The mask of channel 1 is updated when the selection changes: the
  // shown boxes are stored for the channel being left, then the new channel's mask is shown.
  d->Check(130, false);  // bit 28 of MIDI channel 1
  pick(*d, kIdChannelNo, 1);
  // With bit 28 cleared the mask is 0xEFFFFFFF.
  EXPECT_EQ(d->settings.cflags[0], 0xFFFFFFFFu & ~(1u << 28));
  EXPECT_EQ(d->IsChecked(130), 1);  // channel 2 has all bits
  pick(*d, kIdChannelNo, 0);
  EXPECT_EQ(d->IsChecked(130), 0);
  // Channel 2 was shown and left again with its boxes untouched, so a bit cleared on channel 1
  // must not have leaked into its mask.
  EXPECT_EQ(d->settings.cflags[1], 0xFFFFFFFFu);
}

TEST_F(UiTest, ConvertUsesAClearedBoxWithoutASwitch) {
  auto d = openDialog();
  d->Check(105, false);  // bit 3, MIDI channel 1 still shown
  d->Check(kIdRoundDown, true);
  d->Check(kIdRoundNearest, false);
  d->Check(kIdTempo, false);
  // Convert takes the controls into settings before it opens the file, so the settings can be
  // checked although this run fails for want of a file name.
  d->notify(Notify::Clicked, kIdConvert);
  EXPECT_EQ(d->settings.cflags[0], 0xFFFFFFFFu & ~(1u << 3));
  EXPECT_EQ(d->settings.roundDown, 1);
  EXPECT_EQ(d->settings.tempo, 0);
  // The empty file name fails in the reader.
  ASSERT_FALSE(script.boxes.empty());
  // The last box is the one examined because the list starts with the box about the missing
  // gm.mxp.
  EXPECT_EQ(script.boxes.back().caption, "File Error");
  EXPECT_EQ(script.boxes.back().text, "Can't open the file\nno file is named");
  EXPECT_EQ(script.boxes.back().owner, d.get());
}

// Name and instrument edits show one program at a time. Changing the program stores the texts
// under the program being left, which is where the name is cut: 29 of the 38 characters typed
// remain.
TEST_F(UiTest, NamesAreKeptPerProgramAndSavedWithoutAFurtherStep) {
  auto d = openDialog();
  pick(*d, kIdProgram, 5);
  d->SetText(kIdName, "Electric Piano with a long name to cut");
  d->SetText(kIdInst, "/Samples/EPiano.xi");
  pick(*d, kIdProgram, 6);
  EXPECT_EQ(d->GetText(kIdName), "");
  pick(*d, kIdProgram, 5);
  EXPECT_EQ(d->GetText(kIdName), "Electric Piano with a long na");
  EXPECT_EQ(d->GetText(kIdInst), "/Samples/EPiano.xi");  // case kept
  // The scripted answer has no extension on purpose, to see the suffix added to the file and to
  // the group's title alike.
  script.fileAnswers = {dir.file("Set")};
  d->notify(Notify::Clicked, kIdSavePatches);
  std::string saved = dir.file("Set.mxp");  // no dot in the file name: ".mxp" appended
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - " + saved);
  std::string text = readFileText(saved);
  // The number in the key is the list index, counted from 0, so entry 5 is written as Name5 and
  // Inst5.
  EXPECT_NE(text.find("Name5=Electric Piano with a long na\n"), std::string::npos);
  EXPECT_NE(text.find("Inst5=/Samples/EPiano.xi\n"), std::string::npos);
  ASSERT_EQ(script.fileRequests.size(), 1u);
  EXPECT_EQ(script.fileRequests[0].title, "Save XM to MIDI patch file");
  EXPECT_EQ(script.fileRequests[0].filter, "MIDI to XM patches (*.mxp)|*.mxp|");
  // A save may name a new file, so the dialog must not insist on an existing one; the load test
  // expects the opposite.
  EXPECT_FALSE(script.fileRequests[0].mustExist);
}

// The set the window started with was made by the set builder: saved under a new name, with a
// name edited, it keeps the builder's tick rate and kit parts, as a save to the same file does.
TEST_F(UiTest, SaveUnderANewNameKeepsTheSetsOwnKeys) {
  // TickRate and DrumPart2 stand for keys that the dialog has to carry from the loaded set to the
  // saved one.
  PatchBuilder().name(0, "Grand").inst(0, "piano.xi").drumInst("drums.xi")
      .set("TickRate", "32").set("DrumPart2", "drums2.xi").write(dir.file("gm.mxp"));
  auto d = openDialog();
  // The name is typed without changing the program afterwards, so the save itself has to collect
  // the text from the edit.
  d->SetText(kIdName, "My Grand");
  script.fileAnswers = {dir.file("mine.mxp")};
  d->notify(Notify::Clicked, kIdSavePatches);
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - " + dir.file("mine.mxp"));
  std::string text = readFileText(dir.file("mine.mxp"));
  EXPECT_NE(text.find("Name0=My Grand\n"), std::string::npos);
  // Comparing the end of the file checks the order as well: the extra keys follow DrumInst as they
  // stood in the source set, with nothing after them.
  EXPECT_TRUE(text.ends_with("DrumInst=drums.xi\nTickRate=32\nDrumPart2=drums2.xi\n")) << text;
  EXPECT_TRUE(script.boxes.empty());
}

// "--" takes index 0, so from there on an entry's index equals its channel number. The
// notification stores the value at once, with no GetSettings call between.
TEST_F(UiTest, DrumChannelNoneStoresZero) {
  auto d = openDialog();
  pick(*d, kIdDrumChan, 0);
  EXPECT_EQ(d->settings.drumChan, 0);
  pick(*d, kIdDrumChan, 16);
  EXPECT_EQ(d->settings.drumChan, 16);
}

TEST_F(UiTest, LoadRefreshesThePatchControlsAndKeepsTheOldSetOnFailure) {
  std::string file = dir.file("Kit.MXP");
  PatchBuilder()
      .name(0, "Grand")
      .inst(0, "/x/Grand.xi")
      .drumChan(0)
      .drumInst("/x/Kit.xi")
      .write(file);
  auto d = openDialog();
  // The first load gets a file that doesn't exist and the second a good one, so one dialog goes
  // through failure and then recovery.
  script.fileAnswers = {dir.file("missing.mxp"), file};
  d->notify(Notify::Clicked, kIdLoadPatches);
  ASSERT_EQ(script.boxes.size(), 2u);
  // Box 0 came from opening the dialog without a gm.mxp. This text is compared whole: a failed
  // Load carries no hint about getting an instrument set, unlike the box at the start.
  EXPECT_EQ(script.boxes[1].text, "Patch file - " + dir.file("missing.mxp") + " doesn't exist\n" +
                                      dir.file("missing.mxp") + ": No such file or directory");
  EXPECT_EQ(script.boxes[1].owner, d.get());
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - ");
  d->notify(Notify::Clicked, kIdLoadPatches);
  EXPECT_EQ(d->GetText(kIdPatchGroup), "MIDI to XM Patches - " + file);
  EXPECT_EQ(d->GetText(kIdName), "Grand");
  EXPECT_EQ(d->GetText(kIdInst), "/x/Grand.xi");
  // A drum channel of 0 in the patch file is shown as "--".
  EXPECT_EQ(d->GetString(kIdDrumChan, d->GetSelIndex(kIdDrumChan)), "--");
  EXPECT_EQ(d->GetText(kIdDrumInst), "/x/Kit.xi");
  EXPECT_TRUE(script.fileRequests[1].mustExist);
  EXPECT_EQ(script.fileRequests[1].title, "Load XM to MIDI patch file");
}

TEST_F(UiTest, BrowseFromAnEmptyEditOpensInTheCurrentFolder) {
  auto d = openDialog();
  script.fileAnswers = {"", "/songs/Tune.mid"};
  d->notify(Notify::Clicked, kIdBrowseMidi);
  EXPECT_EQ(d->GetText(kIdMidiFile), "");  // cancelled: unchanged
  // The cancelled request is counted because the script records before it answers.
  ASSERT_EQ(script.fileRequests.size(), 1u);
  EXPECT_EQ(script.fileRequests[0].dir, "");
  EXPECT_EQ(script.fileRequests[0].file, "");
  EXPECT_EQ(script.fileRequests[0].title, "Select a file to convert");
  EXPECT_EQ(script.fileRequests[0].filter, "MIDI files (*.mid)|*.mid|");
  d->notify(Notify::Clicked, kIdBrowseMidi);
  EXPECT_EQ(d->GetText(kIdMidiFile), "/songs/Tune.mid");
  // The instrument browse presets the dialog from the edit and stores the choice.
  d->SetText(kIdInst, "/lib/old/Strings.xi");
  // The two earlier answers are used up by now, so this assignment starts a new queue.
  script.fileAnswers = {"/lib/new/Choir.xi"};
  d->notify(Notify::Clicked, kIdBrowseInst);
  // The edit's path is split after its last slash: the folder keeps the slash and the rest becomes
  // the preset file name.
  EXPECT_EQ(script.fileRequests.back().dir, "/lib/old/");
  EXPECT_EQ(script.fileRequests.back().file, "Strings.xi");
  // Program 0 is selected, so the choice lands in inst[0], straight from the browse and without a
  // program change to store it.
  EXPECT_EQ(fieldText(d->settings.inst[0]), "/lib/new/Choir.xi");
  script.fileAnswers = {"/lib/Drums.xi"};
  d->notify(Notify::Clicked, kIdBrowseDrumInst);
  EXPECT_EQ(fieldText(d->settings.drumInst), "/lib/Drums.xi");
}

TEST_F(UiTest, HelpOpensTheMainWindowTopic) {
  auto d = openDialog();
  d->notify(Notify::Clicked, kIdHelp);
  // Comparing the whole list also checks that one click asks for help once.
  EXPECT_EQ(script.helpContexts, std::vector<int>{10000});
}

TEST_F(UiTest, ExitWritesTheSettingsOnceAndClosesTheFrame) {
  // An odd count is stored so that the file written at exit, with Channels=4, can be told from the
  // one read at the start.
  SettingsBuilder().value("Channels", 5).write(dir.file("TOLVAN.INI"));
  tolvanApp app;
  app.InitMainWindow();
  tolvanDialog& d = *app.mainDialog();
  d.Check(kIdOptDrums, false);
  d.notify(Notify::Clicked, kIdExit);
  EXPECT_FALSE(app.mainWindow()->shown());
  std::string text = settingsText();
  EXPECT_NE(text.find("Channels=4\n"), std::string::npos);
  // The value is a sum of bits, 1 for patterns and 2 for drums; with the drums box cleared, 1 is
  // left of 3.
  EXPECT_NE(text.find("Optimization=1\n"), std::string::npos);
  EXPECT_NE(text.find("PatchConfigFile=\n"), std::string::npos);
  // Removing the file makes a second save visible: if the later close request wrote the settings
  // again, the file would be back.
  std::filesystem::remove(dir.file("TOLVAN.INI"));
  for (int i = 0; i < 5; ++i) Fl::check();
  app.mainWindow()->requestClose();
  EXPECT_FALSE(std::filesystem::exists(dir.file("TOLVAN.INI")));  // not asked again
}

// "tolvan FILE", as the applications menu starts it for a file: the MIDI file is filled in.
TEST_F(UiTest, StartedWithAFileTheMidiFileEditHoldsIt) {
  tolvanApp app;
  // The name is handed over before the window exists and must survive until the dialog is created;
  // its relative path and its case stay as given.
  app.openWith("songs/MY SONG.MID");
  app.InitMainWindow();
  EXPECT_EQ(app.mainDialog()->midiFileEdit.GetText(), "songs/MY SONG.MID");
}

TEST_F(UiTest, ClosingTheFrameWritesTheSameFileAsExit) {
  tolvanApp app;
  app.InitMainWindow();
  app.mainWindow()->requestClose();
  EXPECT_FALSE(app.mainWindow()->shown());
  // No channel box was touched, so the mask digits are all f.
  EXPECT_NE(settingsText().find(
                "Cflags1=ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
            std::string::npos);
}

TEST_F(UiTest, EscapeActsAsExit) {
  tolvanApp app;
  app.InitMainWindow();
  // Gives the window time to appear before a key is sent to it.
  for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  // FLTK keeps the pointer given to e_text, so the buffer is static and stays valid after the test
  // returns.
  static char empty[1] = {0};
  Fl::e_keysym = FL_Escape;
  Fl::e_text = empty;
  Fl::e_length = 0;
  // Fl::handle takes the key from the global event fields and not from arguments, so they are
  // filled in before this call.
  Fl::handle(FL_KEYBOARD, app.mainWindow()->window());
  EXPECT_FALSE(app.mainWindow()->shown());
  EXPECT_TRUE(std::filesystem::exists(dir.file("TOLVAN.INI")));
}

// The report's texts, read from its controls.
class ReportTest : public UiTest {
protected:
  std::unique_ptr<ConvSettings> settings = std::make_unique<ConvSettings>();
  MidiStats midi{};
  ConvStats conv{};
  std::vector<std::string> texts;
  std::vector<std::string> list;
  std::optional<GameMusicFacts> game;

  void SetUp() override {
    UiTest::SetUp();
    // Starts from the program's defaults; a test then changes just the fields it is about.
    setStartupSettings(*settings);
  }
  // The report's controls are read from inside the scripted execute, while the dialog is open, and
  // kept as strings for the checks. The script also presses Help and ends the report with kIdSave.
  int run() {
    InfoDialog report(nullptr, *settings, midi, conv, game ? &*game : nullptr);
    script.onExecute = [&](gui::Dialog& d) {
      texts.clear();
      // Relies on the report's ids running without gaps from kIdMidiTracks to kIdXmLength; text()
      // finds an entry by its distance from the first, and at() throws for an id outside that
      // range.
      for (int id = kIdMidiTracks; id <= kIdXmLength; ++id) texts.push_back(d.GetText(id));
      // Emptied at the start because a test may run the report twice, as the drum sample test
      // does.
      list.clear();
      for (int i = 0; i < d.GetCount(kIdUndefinedList); ++i)
        list.push_back(d.GetString(kIdUndefinedList, i));
      d.notify(Notify::Clicked, kIdReportHelp);
      return kIdSave;
    };
    return report.Execute();
  }
  std::string text(int id) { return texts.at(static_cast<std::size_t>(id - kIdMidiTracks)); }
};

TEST_F(ReportTest, CountersAreShownInFull) {
  // The values go in by position: format, tracks, channels, bars, notes, pan, volume, expression,
  // pitch, tempo, modulation. 70000 here and 100000 below don't fit in 16 bits, so a narrowed
  // counter would show.
  midi = {1, 17, 9, 120, 70000, 5, 6, 7, 8, 9, 10};
  settings->channels = 6;
  conv.length = 40;
  conv.patterns = 31;
  conv.notes = 100000;
  conv.instruments = 12;
  conv.lostChannels = 1;
  conv.lostNoInstrument = 2;
  conv.lostDrums = 3;
  conv.lostZeroVolume = 4;
  conv.lostRange = 5;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(text(kIdMidiFormat), "Format\t: 1");
  EXPECT_EQ(text(kIdMidiTracks), "Tracks\t: 17");
  EXPECT_EQ(text(kIdMidiChans), "Chans\t: 9");
  EXPECT_EQ(text(kIdMidiBars), "Bars\t: 120");
  EXPECT_EQ(text(kIdMidiNotes), "Notes\t: 70000");
  EXPECT_EQ(text(kIdMidiPan), "Pan\t: 5");
  EXPECT_EQ(text(kIdMidiVolume), "Volume\t: 6");
  EXPECT_EQ(text(kIdMidiExpression), "Expres.\t: 7");
  EXPECT_EQ(text(kIdMidiPitch), "Pitch\t: 8");
  EXPECT_EQ(text(kIdMidiTempo), "Tempo\t: 9");
  EXPECT_EQ(text(kIdMidiModulation), "Modul.\t: 10");
  // The channel count comes from the settings; the other figures of the module come from the
  // conversion's counters.
  EXPECT_EQ(text(kIdXmChannels), "Chans\t: 6");
  EXPECT_EQ(text(kIdXmLength), "Length\t: 40");
  EXPECT_EQ(text(kIdXmPatterns), "Patts\t: 31");
  EXPECT_EQ(text(kIdXmInstruments), "Insts\t: 12");
  EXPECT_EQ(text(kIdXmNotes), "Notes\t: 100000");
  EXPECT_EQ(text(kIdLostChannels), "Chans\t: 1");
  EXPECT_EQ(text(kIdLostInstruments), "Insts\t: 2");
  EXPECT_EQ(text(kIdLostDrums), "Drums\t: 3");
  EXPECT_EQ(text(kIdLostZeroVolume), "0 Vol.\t: 4");
  EXPECT_EQ(text(kIdLostRange), "Range\t: 5");
  // The total is added up by the report: 1 + 2 + 3 + 4 + 5 = 15.
  EXPECT_EQ(text(kIdLostTotal), "Total\t: 15");
  EXPECT_EQ(text(kIdUnusedDrums), "Unused Drums\t: not used");
  EXPECT_EQ(list, (std::vector<std::string>{"Undefined Patches :", "  none"}));
  EXPECT_EQ(script.helpContexts, std::vector<int>{10001});
}

TEST_F(ReportTest, UndefinedPatchesInTheOrderMetWithTheirNames) {
  // Just one of the two programs gets a name in the set; the other is shown with its General MIDI
  // name in parentheses.
  setField(settings->name[39], "Synth Bass 2");
  // Entries hold the program plus one, so 40 is program 39 and 5 is program 4. The zeros after
  // them end the list, and 39 before 4 shows that it isn't sorted.
  conv.undefinedPrograms[0] = 40;
  conv.undefinedPrograms[1] = 5;
  run();
  EXPECT_EQ(list,
            (std::vector<std::string>{"Undefined Patches :", "  39 : Synth Bass 2",
                                      "  4 : (Electric Piano 1)"}));
}

// With a game-music extension on, what it did follows the undefined patches in the list.
TEST_F(ReportTest, GameMusicFactsFollowTheUndefinedPatches) {
  GameMusicFacts f;
  f.loopPoints = f.foldHighNotes = f.drumParts = true;
  f.looped = true;
  f.startMark = "CC111";
  // Bar and beat, printed as given: {5, 3} reads "bar 5 beat 3".
  f.start = {5, 3};
  f.restartPosition = 2;
  f.songLength = 9;
  f.foldedNotes = 12;
  f.parts = 3;
  // Pairs a part with its unplayed samples: part 2 has none and says so, part 4 lists 4 and 9.
  f.unusedDrums = {{2, {}}, {4, {4, 9}}};
  game = f;
  run();
  EXPECT_EQ(list, (std::vector<std::string>{
                      "Undefined Patches :", "  none",
                      "Loop : from bar 5 beat 3 (CC111) to the end; restart at order 2 of 9",
                      "Folded notes : 12", "Drum parts : part 2: unused none",
                      "  part 4: unused 4 9"}));
}

// Notes lost before their channel's first program change are named, with the key that plays them.
TEST_F(ReportTest, NotesBeforeAProgramChangeAreNamedAsLost) {
  // Five notes were lost for want of an instrument, three of them before a program change; the
  // message must quote the 3.
  conv.lostNoInstrument = 5;
  conv.lostBeforeProgram = 3;
  // One bit per channel, lowest first: bits 0 and 2 are channels 1 and 3.
  conv.channelsBeforeProgram = 0b101;
  run();
  EXPECT_EQ(list, (std::vector<std::string>{
                      "Undefined Patches :", "  none",
                      "No program : 3 notes on channels 1 3 come before any program change: no "
                      "instrument plays them (DefaultProgram=1 in TOLVAN.INI plays them as "
                      "program 0)"}));
}

TEST_F(ReportTest, UnusedDrumSamplesOfAnEightSampleKit) {
  conv.instrumentTable[1] = 1;
  // A drum entry in the instrument table makes the report list samples; without one it says "not
  // used", as in the counters test.
  conv.instrumentTable[2] = kDrumInstrument;
  // Samples 0, 2 and 6 unplayed; 8 to 15 do not exist, and the converter marks them used.
  for (int n : {1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15}) conv.drumSampleUsed[n] = 1;
  run();
  // Sample 0 is unplayed as well but isn't listed, since a key-map value of 0 means no drum. The
  // space after the last number is part of the text.
  EXPECT_EQ(text(kIdUnusedDrums), "Unused Drums\t: 2 6 ");
  conv.drumSampleUsed[2] = conv.drumSampleUsed[6] = 1;
  run();
  EXPECT_EQ(text(kIdUnusedDrums), "Unused Drums\t: none");
}

TEST_F(ReportTest, LostTotalIsShownInFull) {
  // 4294967295 + 2 is 4294967297; a 32-bit sum would wrap round to 1.
  conv.lostChannels = 0xFFFFFFFFu;
  conv.lostRange = 2;
  run();
  EXPECT_EQ(text(kIdLostTotal), "Total\t: 4294967297");
}

// The gadget's states, read back as pixels of the status bar.
class GadgetTest : public UiTest {
protected:
  std::unique_ptr<tolvanApp> app;
  void SetUp() override {
    // The base goes first: the application reads its files from the scratch folder and needs the
    // script in place for the box about the missing patch file.
    UiTest::SetUp();
    app = std::make_unique<tolvanApp>();
    app->InitMainWindow();
    // The checks read pixels back from the window, so it has to be on the screen and drawn first.
    for (int i = 0; i < 10; ++i) Fl::wait(0.02);
  }
  // Inverted pixels on a row of the gadget below its text, counted from the left.
  int invertedWidth() {
    Fl_Window* w = app->mainWindow()->window();
    // fl_read_image reads from the current window, so this one is selected before the call.
    w->make_current();
    int y = kFrameHeight - 4;
    // Given no buffer, FLTK allocates one with new[] and leaves it to the caller; the array form
    // of unique_ptr frees it to match. The row holds three bytes per pixel.
    std::unique_ptr<uchar[]> row(fl_read_image(nullptr, 0, y, kFrameWidth, 1));
    uchar r, g, b;
    // An inverted background pixel has a red value of 255 - r, so comparing red is enough to count
    // the bar. Four pixels at either end are left out.
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    int n = 0;
    for (int x = 4; x < kFrameWidth - 4; ++x)
      if (row[static_cast<std::size_t>(3 * x)] == 255 - r) ++n;
    return n;
  }
};

TEST_F(GadgetTest, IdleBusyAndBackToTheBanner) {
  ASSERT_NE(progressGadget, nullptr);
  EXPECT_EQ(progressDisplay(), progressGadget);
  EXPECT_EQ(invertedWidth(), 0);
  {
    // A stage with a total of 0 doesn't take the gadget, and stepping it must leave the picture
    // alone.
    ProgInt silent(0, "Nothing to do");
    EXPECT_FALSE(progressGadget->busy());
    ++silent;
  }
  EXPECT_EQ(invertedWidth(), 0);
  {
    // A stage holds the gadget from its construction to the end of its scope, which is why the
    // blocks here matter.
    ProgInt stage(4, "Loading MIDI File");
    EXPECT_TRUE(progressGadget->busy());
    EXPECT_EQ(progressGadget->prog, &stage);
    EXPECT_EQ(invertedWidth(), 0);  // count 0: the caption only
    ++stage;
    ++stage;
    // Two steps of four fill about half of the 442-pixel frame; the bounds leave room for borders.
    // No events are run here, so a step must have been painted by the time ++ returns.
    int half = invertedWidth();
    EXPECT_GT(half, 180);
    EXPECT_LT(half, 250);
    {
      // The gadget stays with the stage that took it first. An inner one remains unattached, and
      // neither its steps nor its end may move the bar or release the outer stage.
      ProgInt nested(3, "Other");
      EXPECT_EQ(nested.attached, 0);
      ++nested;
    }
    EXPECT_TRUE(progressGadget->busy());
    EXPECT_EQ(invertedWidth(), half);
    ++stage;
    ++stage;
    EXPECT_GT(invertedWidth(), 400);  // count = total: all of it
  }
  EXPECT_FALSE(progressGadget->busy());
  EXPECT_EQ(invertedWidth(), 0);
}

TEST_F(UiTest, FrameIsFixedAndTheWaitPictureHasItsSize) {
  tolvanApp app;
  app.InitMainWindow();
  Fl_Window* w = app.mainWindow()->window();
  EXPECT_EQ(w->w(), 442);
  EXPECT_EQ(w->h(), 332);
  EXPECT_STREQ(w->label(), "TOLVAN File Converter v1.1");
  EXPECT_EQ(waitPicture()->w(), 399);
  EXPECT_EQ(waitPicture()->h(), 281);
  // Compares addresses: looking up the bitmap by number must give the same image object as asking
  // for the picture at the display's scale.
  EXPECT_EQ(gui::findBitmap(1499), waitPicture(gui::displayScale()));
  EXPECT_EQ(programIcon()->w(), kIconSize);
  // The icon as drawn, kept beside the screenshots (a PPM image).
  const Fl_RGB_Image* icon = programIcon();
  std::string ppm =
      "P6\n" + std::to_string(icon->w()) + " " + std::to_string(icon->h()) + "\n255\n";
  const char* data = static_cast<const char*>(icon->data()[0]);
  // A line size of 0 means packed rows, so a row is then w * d bytes. Pixels lie d bytes apart,
  // and three of them are copied because a PPM has no alpha.
  for (int y = 0; y < icon->h(); ++y)
    for (int x = 0; x < icon->w(); ++x)
      ppm.append(data + (y * (icon->ld() ? icon->ld() : icon->w() * icon->d())) + x * icon->d(), 3);
  writeFileText(std::string(TOLVAN_SCREENSHOTS) + "/icon.ppm", ppm);
  EXPECT_LE(app.mainDialog()->pixelWidth(), 442);  // the dialog and the status bar fill the frame
  EXPECT_EQ(app.mainDialog()->pixelHeight() + app.mainWindow()->statusBar()->height(), 332);
}

TEST_F(UiTest, AMissingDrumKitEndsTheRunWithAConversionError) {
  // An empty first track, then one drum note: 0x99 is a note-on for channel 10, whose number is
  // stored as 9.
  SmfBuilder()
      .track({{0, smf::endOfTrack()}})
      .track({{0, {0x99, 36, 100}}, {96, {0x89, 36, 0}}, {0, smf::endOfTrack()}})
      .write(dir.file("drums.mid"));
  PatchBuilder().drumChan(10).drumInst(dir.file("nokit.xi")).write(dir.file("gm.mxp"));
  tolvanApp app;
  app.InitMainWindow();
  tolvanDialog& d = *app.mainDialog();
  bool reported = false;
  script.onExecute = [&](gui::Dialog&) {
    reported = true;
    return kIdCancel;
  };
  d.SetText(kIdMidiFile, dir.file("drums.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  // gm.mxp exists this time, so there is no box from the start and the conversion error must be
  // the only one.
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].caption, "Conversion Error");
  EXPECT_EQ(script.boxes[0].text, "Can't open the instrument file - " + dir.file("nokit.xi") +
                                      "\n" + dir.file("nokit.xi") + ": No such file or directory");
  EXPECT_EQ(script.boxes[0].owner, &d);
  EXPECT_FALSE(reported);
  // A run puts another dialog in the frame, so a failed one has to put the main dialog back.
  EXPECT_EQ(app.mainWindow()->client(), &d);
  EXPECT_TRUE(app.mainWindow()->shown());
}

// A song long enough that the conversion stages take many steps.
void writeLongSong(const std::string& path) {
  // The program change comes first, so no note precedes it and all 2000 can count as placed.
  SmfTrack track = {{0, {0xC0, 0}}};
  for (int i = 0; i < 2000; ++i) {
    // Keys run from 48 to 71 and start again. A note lasts 48 ticks, half a beat at 96 ticks per
    // beat, and the next begins where it ends.
    track.push_back({0, {0x90, static_cast<uint8_t>(48 + i % 24), 100}});
    track.push_back({48, {0x80, static_cast<uint8_t>(48 + i % 24), 0}});
  }
  track.push_back({0, smf::endOfTrack()});
  SmfBuilder().format(1).division(96).track({{0, smf::endOfTrack()}}).track(track).write(path);
}

// Takes the screenshot of the frame once the conversion pass is half done.
struct MidStage {
  // The pump is a static function with no object to carry state, so what it shares with the test
  // is static as well.
  static inline unsigned long window = 0;
  static inline bool taken = false;
  static inline gui::DecoratedFrame* frame = nullptr;
  static inline bool closeHeld = false;
  static void pump() {
    // The hook replaces the normal pump during the run, so it has to do that work itself before
    // anything else.
    gui::pumpOneEvent();
    if (frame && !closeHeld) {  // the close box, pressed while the run goes on
      frame->requestClose();
      // Stays false if the frame vanished at once, so the test can tell a postponed close from an
      // immediate one.
      closeHeld = frame->shown();
    }
    // Null between stages, when nothing holds the gadget.
    ProgInt* p = progressGadget ? progressGadget->prog : nullptr;
    // The first pump at or past the middle gets through: with a total of 100 that is a count of
    // 50. A screenshot that fails leaves taken false, so the next pump tries again.
    if (taken || !p || std::strcmp(p->caption, "Converting Data") != 0 || p->count * 2 < p->total)
      return;
    // The picture is taken by another program, so the X server must have carried out our drawing
    // requests first.
    XSync(fl_display, False);
    taken = screenshot(window, "progress_mid_conversion");
  }
};

TEST_F(UiTest, ConversionShowsTheWaitPictureAndTheGadgetMidStage) {
  writeLongSong(dir.file("long.mid"));
  writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
  // The drum channel is off, so no drum kit file is needed.
  PatchBuilder().inst(0, dir.file("piano.xi")).drumChan(0).write(dir.file("gm.mxp"));
  tolvanApp app;
  app.InitMainWindow();
  for (int i = 0; i < 10; ++i) Fl::wait(0.02);
  tolvanDialog& d = *app.mainDialog();
  // The X window id exists once the window is shown, so it is fetched after the events above.
  MidStage::window = fl_xid(app.mainWindow()->window());
  MidStage::frame = app.mainWindow();
  setPumpHook(MidStage::pump);
  bool reportSeen = false;
  script.onExecute = [&](gui::Dialog& report) {
    reportSeen = report.GetText(kIdXmNotes) == "Notes\t: 2000";
    XSync(fl_display, False);
    return kIdCancel;
  };
  d.SetText(kIdMidiFile, dir.file("long.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  // Puts the ordinary pump back before the checks, so that events run later don't reach MidStage
  // with this test's frame.
  setPumpHook(gui::pumpOneEvent);
  EXPECT_TRUE(MidStage::taken);
  EXPECT_TRUE(reportSeen);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(script.boxes.empty()) << script.boxes.front().text;
  EXPECT_FALSE(std::filesystem::exists(dir.file("long.XM")));  // Cancel writes nothing
  EXPECT_EQ(app.mainWindow()->client(), &d);                   // the main dialog is back
  EXPECT_TRUE(d.widget()->visible());
  // The close request made during the run took effect once the run had ended.
  EXPECT_TRUE(MidStage::closeHeld);
  EXPECT_FALSE(app.mainWindow()->shown());
  EXPECT_TRUE(std::filesystem::exists(dir.file("TOLVAN.INI")));
}

// A set kept in a folder of its own with relative paths: its XI files are found beside the patch
// file for the conversion, and the table keeps the paths as the patch file has them.
TEST_F(UiTest, RelativeXiPathsAreFoundBesideThePatchFile) {
  std::filesystem::create_directory(dir.file("set"));
  writeXi(dir.file("set/piano.xi"), xiInstrument("Piano"));
  // piano.xi lies in the set's folder and not in the working folder, so the conversion finds it
  // only by looking beside the patch file.
  PatchBuilder().inst(0, "piano.xi").drumChan(0).write(dir.file("set/gm.mxp"));
  SettingsBuilder().patchConfigFile("set/gm.mxp").write(dir.file("TOLVAN.INI"));
  writeLongSong(dir.file("song.mid"));
  script.onExecute = [](gui::Dialog&) { return kIdSave; };
  auto d = openDialog();
  d->SetText(kIdMidiFile, dir.file("song.mid"));
  d->notify(Notify::Clicked, kIdConvert);
  EXPECT_TRUE(script.boxes.empty()) << script.boxes.front().text;
  // The module's name comes from the MIDI file's: song.mid gives song.XM in the same folder.
  EXPECT_TRUE(std::filesystem::exists(dir.file("song.XM")));
  EXPECT_EQ(fieldText(d->settings.inst[0]), "piano.xi");
}

// The wait dialog in the frame, as the conversion shows it, for a screenshot.
TEST_F(UiTest, WaitDialogShowsThePictureWithTheWaitCursor) {
  tolvanApp app;
  app.InitMainWindow();
  BlankDialog wait(app.mainDialog());
  app.mainWindow()->SetClientWindow(&wait);
  for (int i = 0; i < 10; ++i) Fl::wait(0.02);
  Fl::flush();
  XSync(fl_display, False);
  EXPECT_TRUE(screenshot(fl_xid(app.mainWindow()->window()), "wait_picture"));
  EXPECT_TRUE(wait.waitCursor());
  // The main dialog goes back into the frame before the wait dialog is destroyed; the last check
  // depends on that order.
  app.mainWindow()->SetClientWindow(app.mainDialog());
  wait.Destroy(2);
  EXPECT_TRUE(app.mainWindow()->shown());  // the wait dialog was no longer the client
}

}  // namespace

// The extension keys of TOLVAN.INI reach the window's conversions and are written back at exit.
TEST_F(UiTest, ExtensionKeysAreHonouredAndKept) {
  SettingsBuilder().value("Format0", 1).value("TailChannels", 3).write(dir.file("TOLVAN.INI"));
  writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
  PatchBuilder().inst(0, dir.file("piano.xi")).drumChan(0).write(dir.file("gm.mxp"));
  SmfBuilder().format(0).track({{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}},
                                {0, smf::endOfTrack()}}).write(dir.file("zero.mid"));
  tolvanApp app;
  app.InitMainWindow();
  tolvanDialog& d = *app.mainDialog();
  bool reported = false;
  script.onExecute = [&](gui::Dialog&) {
    reported = true;
    return kIdCancel;
  };
  d.SetText(kIdMidiFile, dir.file("zero.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  ASSERT_TRUE(script.boxes.empty()) << script.boxes[0].text;
  EXPECT_TRUE(reported);
  // Two and three make five, which is raised to the next even count, 6. The run stores the count
  // it worked out in place of Auto's 0.
  EXPECT_EQ(d.settings.channels, 6);  // Auto: two for the note, three for tails, kept even
  d.notify(Notify::Clicked, kIdExit);
  std::string text = settingsText();
  EXPECT_NE(text.find("Format0=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TailChannels=3\n"), std::string::npos) << text;
  // A key that the file didn't have is not added at exit.
  EXPECT_EQ(text.find("ExactTempo"), std::string::npos) << text;
}

// A drum channel without a drum kit: the box says so and what to do, instead of naming no file.
TEST_F(UiTest, WithNoDrumKitSetTheBoxSaysHowToChooseOneOrTurnTheChannelOff) {
  SmfBuilder()
      .track({{0, smf::endOfTrack()}})
      .track({{0, {0x99, 36, 100}}, {96, {0x89, 36, 0}}, {0, smf::endOfTrack()}})
      .write(dir.file("drums.mid"));
  // The drum channel is on but no kit is named, which is a different case from a kit file that
  // can't be opened.
  PatchBuilder().drumChan(10).write(dir.file("gm.mxp"));
  tolvanApp app;
  app.InitMainWindow();
  tolvanDialog& d = *app.mainDialog();
  d.SetText(kIdMidiFile, dir.file("drums.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].caption, "Conversion Error");
  EXPECT_EQ(script.boxes[0].text,
            "No drum kit XI file is set. Choose one with the browse button beside \"XI file\" "
            "(next to \"Drum ch.\"), or set \"Drum ch.\" to \"--\" to convert without a drum "
            "channel.");
  // Emptied so that the last check sees just the boxes of the second run.
  script.boxes.clear();
  pick(d, kIdDrumChan, 0);  // "--": the song converts without its drums
  d.notify(Notify::Clicked, kIdConvert);
  EXPECT_TRUE(script.boxes.empty());
}
