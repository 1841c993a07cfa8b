// The window's extensions and SoundFont sets: the Musical box and the Options dialog set the keys
// of TOLVAN.INI and find them again; Load of a SoundFont builds its set (the status-bar gadget
// shows the build) and converts with it; a start without a set offers the system's SoundFont.
// Screenshots of the main dialog and of the Options dialog at 96 and 192 dpi.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "core/progress.h"
#include "gui/common_dialogs.h"
#include "gui/desktop.h"
#include "gui/pump.h"
#include "gui/widgets.h"
#include "midi_builder.h"
#include "scratch.h"
#include "screenshot.h"
#include "sf2_fixture.h"
#include "ui/info_dialog.h"
#include "ui/options_dialog.h"
#include "ui/progress_gadget.h"
#include "ui/resources.h"
#include "ui/tolvan_app.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"

using namespace ui;
using gui::Notify;

namespace {
// Stands in for the user so that nothing waits for a click. Message texts are kept in boxes and
// answered 1, file dialogs take their answers from fileAnswers, and a dialog about to run is
// handed to onExecute, whose return value becomes its result. The default of 2 is the tests'
// Cancel.
class Script : public gui::Responder {
public:
  std::vector<std::string> boxes;
  std::vector<std::string> fileAnswers;
  std::function<int(gui::Dialog&)> onExecute = [](gui::Dialog&) { return 2; };

  int messageBox(gui::Dialog*, const std::string& text, const std::string&) override {
    boxes.push_back(text);
    return 1;
  }
  bool fileDialog(gui::Dialog*, gui::FileDialogRequest& req) override {
    // With no answer queued the request stays untouched and false is returned. Each queued path
    // serves one dialog, in order.
    if (fileAnswers.empty()) return false;
    req.chosen = fileAnswers.front();
    fileAnswers.erase(fileAnswers.begin());
    return true;
  }
  int execute(gui::Dialog& d) override { return onExecute(d); }
  void help(gui::Dialog*, const gui::HelpBook&, int) override {}
};

// A variable of the environment for the life of the object.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // optional keeps "not set" apart from "set to empty", so the destructor can restore either.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

Bytes bank() { return loopedToneBank(50); }

// The songs use the pedal: the report says what the module leaves out.
void writeSong(const std::string& path) {
  // Pedal down, note 60 and drum note 36 all start at tick 0 and end 96 ticks later. The two
  // controller 64 events (127, then 0) are the "2 events" the report is expected to count.
  SmfBuilder()
      .track({{0, {0xC0, 0}}, {0, {0xB0, 64, 127}}, {0, {0x90, 60, 100}}, {0, {0x99, 36, 100}},
              {96, {0x80, 60, 0}}, {0, {0x89, 36, 0}}, {0, {0xB0, 64, 0}},
              {0, smf::endOfTrack()}})
      .write(path);
}

// Gives each test its own folder, settings file and set cache. The order of the members matters:
// inDir and cache are built from dir, so dir must be declared first, and it is then destroyed
// after them.
class Extensions_ : public ::testing::Test {
protected:
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  ScopedVariable cache{"XDG_CACHE_HOME", dir.file("cache")};
  Script script;
  void SetUp() override {
    gui::applyLook();
    gui::setResponder(&script);
    writeFileBytes(dir.file("bank.sf2"), bank());
  }
  // The responder is a member of the fixture, so the global pointer must be dropped before the
  // fixture is destroyed.
  void TearDown() override { gui::setResponder(nullptr); }

  std::unique_ptr<tolvanDialog> openDialog() {
    auto d = std::make_unique<tolvanDialog>();
    d->Create(nullptr, 0, 0);
    return d;
  }
  std::string settingsText() { return readFileText(dir.file("TOLVAN.INI")); }
};

// Each dialog lives in its own scope and CanClose comes before the file is read, so what the next
// dialog shows must have come through TOLVAN.INI and not from memory.
TEST_F(Extensions_, TheMusicalBoxAndTheOptionsDialogSetAndKeepTheKeys) {
  {
    auto d = openDialog();
    EXPECT_EQ(d->IsChecked(kIdMusical), 0);
    EXPECT_EQ(d->GetText(kIdSettingsFile), "Settings: " + dir.file("TOLVAN.INI"));
    d->Check(kIdMusical, true);
    d->notify(Notify::Clicked, kIdMusical);
    d->CanClose();
  }
  std::string musical = settingsText();
  for (const char* key : {"ExactTempo=1", "SustainPedal=1", "TailChannels=2", "Format0=1"}) {
    EXPECT_NE(musical.find(key), std::string::npos) << key << "\n" << musical;
  }
  // The text is a prefix on purpose: it would match 44100 as well as 48000.
  EXPECT_EQ(musical.find("OutputRate=4"), std::string::npos) << "not part of --musical";
  {
    auto d = openDialog();
    EXPECT_EQ(d->IsChecked(kIdMusical), 1);
    // Options: the output rate on at 48000, four tail channels, the pedal off.
    script.onExecute = [](gui::Dialog& o) {
      EXPECT_EQ(o.IsChecked(OptionsDialog::boxId(Ext::SustainPedal)), 1);
      EXPECT_EQ(o.GetText(OptionsDialog::valueId(Ext::TailChannels)), "2");
      o.Check(OptionsDialog::boxId(Ext::OutputRate), true);
      o.SetSelIndex(OptionsDialog::valueId(Ext::OutputRate), 1);
      o.SetText(OptionsDialog::valueId(Ext::TailChannels), "4");
      o.Check(OptionsDialog::boxId(Ext::SustainPedal), false);
      return OptionsDialog::kOk;
    };
    d->notify(Notify::Clicked, kIdOptions);
    // The Musical box follows the keys: four tail channels and the pedal off differ from the 2 and
    // 1 it had set, so it clears itself.
    EXPECT_EQ(d->IsChecked(kIdMusical), 0) << "no longer --musical's set";
    // Cancel keeps what the record holds.
    script.onExecute = [](gui::Dialog& o) {
      // This change must be lost, which is why ExactTempo=1 is still expected in the file below.
      o.Check(OptionsDialog::boxId(Ext::ExactTempo), false);
      return 2;
    };
    d->notify(Notify::Clicked, kIdOptions);
    d->CanClose();
  }
  std::string options = settingsText();
  for (const char* key : {"OutputRate=48000", "TailChannels=4", "SustainPedal=0", "ExactTempo=1"}) {
    EXPECT_NE(options.find(key), std::string::npos) << key << "\n" << options;
  }
  auto d = openDialog();
  d->Check(kIdMusical, false);
  d->notify(Notify::Clicked, kIdMusical);
  d->CanClose();
  EXPECT_NE(settingsText().find("ExactTempo=0"), std::string::npos);
  EXPECT_NE(settingsText().find("OutputRate=48000"), std::string::npos) << "Musical leaves it";
}

// Records the captions the status-bar gadget shows while the set is built.
struct GadgetWatch {
  // Static because the pump hook is a plain function without an object; a test clears it before
  // use.
  static inline std::vector<std::string> captions;
  static void pump() {
    gui::pumpOneEvent();
    ProgInt* p = progressGadget ? progressGadget->prog : nullptr;
    // The hook runs many times during a build, so a caption is stored only when it differs from
    // the last one. Pumps showing A, A, B give A, B. The gadget may not exist yet or any more,
    // hence the null checks.
    if (p && (captions.empty() || captions.back() != p->caption)) captions.push_back(p->caption);
  }
};

TEST_F(Extensions_, LoadOfASoundFontBuildsItsSetAndConvertsWithIt) {
  writeSong(dir.file("song.mid"));
  tolvanApp app;
  app.InitMainWindow();
  setPumpHook(GadgetWatch::pump);
  GadgetWatch::captions.clear();
  tolvanDialog& d = *app.mainDialog();
  script.boxes.clear();  // the start-up box: no set yet
  script.fileAnswers = {dir.file("bank.sf2")};
  d.notify(Notify::Clicked, kIdLoadPatches);
  // The normal pump goes back as soon as the load returns, so captions of the later conversion are
  // not recorded.
  setPumpHook(gui::pumpOneEvent);
  // The message after << is evaluated only when the check fails, so boxes[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(script.boxes.empty()) << script.boxes[0];
  EXPECT_EQ(GadgetWatch::captions, std::vector<std::string>{"Building the instrument set"});
  std::string caption = d.GetText(kIdPatchGroup);
  // rfind with position 0 tests for a prefix; the rest of the set's name after "bank-" is left
  // open.
  EXPECT_EQ(caption.rfind("MIDI to XM Patches - " + dir.file("cache/tolvan/sets/bank-"), 0), 0u)
      << caption;
  EXPECT_NE(settingsText().find("SoundFont=" + dir.file("bank.sf2")), std::string::npos);

  std::vector<std::string> listed;
  // The lines are copied here because the report's list can be read only while the report is open.
  script.onExecute = [&](gui::Dialog& report) {
    for (int i = 0; i < report.GetCount(kIdUndefinedList); ++i) {
      listed.push_back(report.GetString(kIdUndefinedList, i));
    }
    for (int i = 0; i < 10; ++i) Fl::wait(0.02);
    EXPECT_TRUE(screenshot(fl_xid(app.mainWindow()->window()), "report_left_out_96dpi"));
    return kIdSave;
  };
  d.SetText(kIdMidiFile, dir.file("song.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  EXPECT_TRUE(script.boxes.empty()) << script.boxes[0];
  EXPECT_TRUE(std::filesystem::exists(dir.file("song.XM")));
  auto pedal = std::find(listed.begin(), listed.end(), "Left out : sustain pedal: 2 events");
  ASSERT_NE(pedal, listed.end());
  // The hint must be the line right after the pedal's, so that line has to exist before pedal[1]
  // is read.
  ASSERT_NE(pedal + 1, listed.end());
  EXPECT_EQ(pedal[1], "  Options: Sustain Pedal, or Musical");

  // The next start takes the set the settings name from the cache.
  d.CanClose();
  auto again = openDialog();
  EXPECT_EQ(again->GetText(kIdPatchGroup), caption);
}

TEST_F(Extensions_, AFormatZeroSongSaysWhichOptionReadsIt) {
  SmfBuilder().format(0).track({{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}},
                                {0, smf::endOfTrack()}}).write(dir.file("zero.mid"));
  auto d = openDialog();
  script.boxes.clear();
  d->SetText(kIdMidiFile, dir.file("zero.mid"));
  d->notify(Notify::Clicked, kIdConvert);
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0], "The MIDI file is not a format 1 MIDI file\n\nTurn on \"Format0\" "
                             "under Options... (or Musical) to read format 0 files.");
}

TEST_F(Extensions_, AStartWithoutASetOffersTheSystemSoundFont) {
  // Must be set before the dialog is created, since the offer is made during its creation.
  ScopedVariable system("TOLVAN_SYSTEM_SOUNDFONTS", dir.file("bank.sf2"));
  std::vector<std::string> offered;
  script.onExecute = [&](gui::Dialog& offer) {
    offered.push_back(offer.GetText(61));
    return 1;  // "Use it"
  };
  auto d = openDialog();
  EXPECT_EQ(offered, std::vector<std::string>{dir.file("bank.sf2")});
  EXPECT_TRUE(script.boxes.empty()) << script.boxes[0];
  EXPECT_NE(d->GetText(kIdPatchGroup).find("cache/tolvan/sets/bank-"), std::string::npos);
}

// The main dialog with its new row and the Options dialog, at each scale.
class ExtensionsView : public Extensions_, public ::testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    // The scale is set before the base SetUp applies the look, and TearDown puts it back so that
    // later tests run at 1.0.
    gui::setDisplayScale(GetParam());
    Extensions_::SetUp();
  }
  void TearDown() override {
    Extensions_::TearDown();
    gui::setDisplayScale(1.0);
  }
};

TEST_P(ExtensionsView, Screenshots) {
  std::string dpi = GetParam() == 1.0 ? "96dpi" : "192dpi";
  auto d = openDialog();
  d->Check(kIdMusical, true);
  d->notify(Notify::Clicked, kIdMusical);
  d->ownWindow()->show();
  for (int i = 0; i < 10; ++i) Fl::wait(0.02);
  EXPECT_TRUE(screenshot(fl_xid(d->ownWindow()), "main_dialog_musical_" + dpi));
  // The new row lies inside the dialog, below the patches group.
  Fl_Widget* options = d->widgetOf(kIdOptions);
  EXPECT_LE(options->y() + options->h(), d->ownWindow()->h());
  // Options... over the main window, as the program runs it (no responder): a modal window of
  // its own that holds all its controls, the main window's controls left where they are.
  d->ownWindow()->position(0, 0);
  // Without a responder the dialog runs its own modal loop, so notify below blocks until the
  // window closes. The timer must therefore be added first; it fires inside that loop.
  gui::setResponder(nullptr);
  // An FLTK timeout takes a plain function and one pointer, so the callback captures nothing and
  // leaves its findings here. They are checked after the loop has ended.
  struct Seen {
    Fl_Window* main = nullptr;
    std::string dpi;
    Fl_Window* window = nullptr;
    std::string title;
    bool allInside = true, mainIntact = true, shot = false;
  } seen;
  seen.main = d->ownWindow();
  seen.dpi = dpi;
  Fl::add_timeout(0.3, [](void* data) {
    auto& s = *static_cast<Seen*>(data);
    s.window = Fl::modal();
    if (!s.window || s.window == s.main) {  // drawn inside the main window: end its loop
      s.window = nullptr;
      s.main->hide();
      return;
    }
    s.title = s.window->label() ? s.window->label() : "";
    for (int i = 0; i < s.window->children(); ++i) {
      Fl_Widget* g = s.window->child(i);
      // FLTK positions are relative to the window, even for widgets inside a group, so both levels
      // are measured against the window's size. Each direct child must be a group, as as_group()
      // gives null for a plain widget.
      s.allInside = s.allInside && g->x() >= 0 && g->y() >= 0 &&
                    g->x() + g->w() <= s.window->w() && g->y() + g->h() <= s.window->h();
      for (int k = 0; k < s.window->child(i)->as_group()->children(); ++k) {
        Fl_Widget* w = g->as_group()->child(k);
        s.allInside = s.allInside && w->x() + w->w() <= s.window->w() &&
                      w->y() + w->h() <= s.window->h();
      }
    }
    for (int i = 0; i < s.main->children(); ++i)
      s.mainIntact = s.mainIntact && s.main->child(i)->visible();
    s.shot = screenshot(fl_xid(s.window), "options_dialog_" + s.dpi) &&
             screenshot(RootWindow(fl_display, fl_screen), "options_over_main_" + s.dpi);
    // Ends the modal loop; without it notify would not return.
    s.window->do_callback();  // the close box: Cancel
  }, &seen);
  d->notify(Notify::Clicked, kIdOptions);
  // Restored before the ASSERT below, which leaves the test at once when it fails.
  gui::setResponder(&script);
  ASSERT_NE(seen.window, nullptr);
  EXPECT_NE(seen.window, d->ownWindow());
  EXPECT_TRUE(seen.allInside);
  EXPECT_TRUE(seen.mainIntact);
  EXPECT_TRUE(seen.shot);
  EXPECT_EQ(seen.title, "Options");
}

// Scale 1.0 stands for 96 dpi, so 2.0 is 192. Test name suffixes may hold only letters, digits and
// underscores, so "1.0" could not serve.
INSTANTIATE_TEST_SUITE_P(Dpi, ExtensionsView, ::testing::Values(1.0, 2.0),
                         [](const auto& p) { return p.param == 1.0 ? "At96" : "At192"; });
}  // namespace
