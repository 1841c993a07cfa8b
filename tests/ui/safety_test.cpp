// Nothing of the user's is lost or written unasked: the question about an edited patch table at
// exit, saving the table over other files, the report's check of the XI files, the settings
// file edited while the program runs; and every failure names its file and the reason.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gui/common_dialogs.h"
#include "gui/frame.h"
#include "gui/widgets.h"
#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "ui/info_dialog.h"
#include "ui/resources.h"
#include "ui/tolvan_app.h"
#include "ui/tolvan_dialog.h"
#include "work_dir.h"
#include "xi_builder.h"

using namespace ui;
using gui::Notify;

namespace {

// Answers as the test says: every question with `answer`, every file dialog with `file`.
class Answers : public gui::Responder {
public:
  struct Box {
    std::string text, caption;
  };
  // Plain messages and questions are kept apart, so a test can count what was asked without
  // counting what was merely told.
  std::vector<Box> boxes, questions;
  int answer = gui::kAnswerNo;
  std::string file;
  // The report is cancelled unless a test sets its own callback, which can press buttons in the
  // dialog before it returns.
  std::function<int(gui::Dialog&)> onExecute = [](gui::Dialog&) { return kIdCancel; };

  int messageBox(gui::Dialog*, const std::string& text, const std::string& caption) override {
    boxes.push_back({text, caption});
    return gui::kAnswerOk;
  }
  int ask(gui::Dialog*, const std::string& text, const std::string& caption,
          gui::Buttons) override {
    questions.push_back({text, caption});
    return answer;
  }
  bool fileDialog(gui::Dialog*, gui::FileDialogRequest& req) override {
    // An empty `file` plays a cancelled dialog: nothing is chosen and false goes back.
    req.chosen = file;
    return !file.empty();
  }
  int execute(gui::Dialog& d) override { return onExecute(d); }
  void help(gui::Dialog*, const gui::HelpBook&, int) override {}
};

// Each test works inside its own scratch folder, so relative names such as gm.mxp are looked up
// there. Files the program should find at start-up have to be written before the app or the dialog
// is built.
class Safety : public ::testing::Test {
protected:
  ScratchDir dir;
  ScopedWorkDir inDir{dir.path()};
  Answers answers;
  void SetUp() override {
    gui::applyLook();
    gui::setResponder(&answers);
  }
  void TearDown() override { gui::setResponder(nullptr); }
  // The user types a name for program 0.
  static void typeName(tolvanDialog& d, const std::string& name) { d.SetText(kIdName, name); }
};

// A song that plays program 0 on MIDI channel 1.
void writeSong(const std::string& path) {
  // The first number of each event is a delta time. The second track selects program 0, starts
  // note 60 at once, stops it 96 ticks later and ends there.
  SmfBuilder()
      .track({{0, smf::endOfTrack()}})
      .track({{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, smf::endOfTrack()}})
      .write(path);
}

// Yes saves and closes, No closes without saving, and Cancel does neither and leaves the window
// open.
TEST_F(Safety, ExitWithAnEditedTableAsksAndFollowsTheAnswer) {
  struct Case {
    int answer;
    bool closed;
    bool saved;
  };
  const Case cases[] = {{gui::kAnswerYes, true, true},
                        {gui::kAnswerNo, true, false},
                        {gui::kAnswerCancel, false, false}};
  for (const Case& c : cases) {
    // Written anew for each case, because the Yes round leaves "Bright" in it and the next round
    // would then start from a table that already has that name.
    PatchBuilder().name(0, "Grand").write(dir.file("gm.mxp"));
    // A closed program leaves its settings behind; without this the Cancel round would find the
    // file of the round before.
    std::filesystem::remove(dir.file("TOLVAN.INI"));
    answers.questions.clear();
    answers.answer = c.answer;
    tolvanApp app;
    app.InitMainWindow();
    tolvanDialog& d = *app.mainDialog();
    typeName(d, "Bright");
    d.notify(Notify::Clicked, kIdExit);
    ASSERT_EQ(answers.questions.size(), 1u) << c.answer;
    EXPECT_EQ(answers.questions[0].text, "Save changes to the patch file?\ngm.mxp");
    // The window must be up exactly when the answer was Cancel.
    EXPECT_EQ(app.mainWindow()->shown(), !c.closed) << c.answer;
    EXPECT_EQ(contains(readFileText(dir.file("gm.mxp")), "Name0=Bright\n"), c.saved) << c.answer;
    // Settings are written only when the program ends.
    EXPECT_EQ(std::filesystem::exists(dir.file("TOLVAN.INI")), c.closed) << c.answer;
    // Only the Cancel round still has a window to close. The same answer applies again, so the
    // count rises from 1 to 2 and the window stays.
    if (!c.closed) {
      app.mainWindow()->requestClose();  // the close box asks the same
      EXPECT_EQ(answers.questions.size(), 2u);
      EXPECT_TRUE(app.mainWindow()->shown());
    }
  }
}

// The question depends on what the table holds, not on whether it was ever touched: Grand to
// Bright and back to Grand is no change, and a table fresh from a file has none either.
TEST_F(Safety, ATableEditedBackOrJustLoadedIsNotAskedAbout) {
  PatchBuilder().name(0, "Grand").write(dir.file("gm.mxp"));
  PatchBuilder().name(0, "Other").write(dir.file("other.mxp"));
  tolvanApp app;
  app.InitMainWindow();
  tolvanDialog& d = *app.mainDialog();
  typeName(d, "Bright");
  typeName(d, "Grand");
  answers.file = dir.file("other.mxp");
  d.notify(Notify::Clicked, kIdLoadPatches);
  // Makes sure the load really happened, as the exit check below would otherwise say nothing about
  // a loaded table.
  ASSERT_EQ(d.GetText(kIdName), "Other");
  d.notify(Notify::Clicked, kIdExit);
  // The list was never cleared, so this covers both the load over the table edited back and the
  // exit.
  EXPECT_TRUE(answers.questions.empty());
  EXPECT_FALSE(app.mainWindow()->shown());
}

// Three targets are tried in turn: a file that is no patch file is refused outright, another patch
// file is replaced only after a Yes, and the file the table now belongs to is written without a
// question.
TEST_F(Safety, SaveLeavesOtherFilesAloneAndAsksBeforeReplacingAPatchFile) {
  writeSong(dir.file("song.mid"));
  const std::string midi = readFileText(dir.file("song.mid"));
  PatchBuilder().name(0, "Theirs").write(dir.file("theirs.mxp"));
  tolvanDialog d;
  d.Create(nullptr, 0, 0);
  typeName(d, "Mine");

  answers.file = dir.file("song.mid");
  d.notify(Notify::Clicked, kIdSavePatches);
  ASSERT_EQ(answers.boxes.size(), 2u);  // the start-up box, then this one
  EXPECT_EQ(answers.boxes[1].text, "Patch file - " + answers.file + " can't be written\n" +
                                       answers.file +
                                       ": not a patch file (it holds other data); it was left "
                                       "as it is");
  EXPECT_EQ(answers.boxes[1].caption, "Patch File Save Error");
  EXPECT_EQ(readFileText(dir.file("song.mid")), midi);
  // A refused save does not adopt the chosen path. There was no gm.mxp at the start, so the
  // caption still ends without a name.
  EXPECT_EQ(d.GetText(kIdPatchGroup), "MIDI to XM Patches - ");

  answers.file = dir.file("theirs.mxp");
  answers.answer = gui::kAnswerNo;
  // The answer is No, so the question is asked once and the file keeps its contents.
  d.notify(Notify::Clicked, kIdSavePatches);
  ASSERT_EQ(answers.questions.size(), 1u);
  EXPECT_EQ(answers.questions[0].text,
            "Patch file - " + answers.file + " already exists.\nReplace it?");
  EXPECT_TRUE(contains(readFileText(answers.file), "Name0=Theirs\n"));
  answers.answer = gui::kAnswerYes;
  // The same file now gets a Yes. It is written, and the caption shows that it has become the
  // table's own file.
  d.notify(Notify::Clicked, kIdSavePatches);
  EXPECT_TRUE(contains(readFileText(answers.file), "Name0=Mine\n"));
  EXPECT_EQ(d.GetText(kIdPatchGroup), "MIDI to XM Patches - " + answers.file);
  d.notify(Notify::Clicked, kIdSavePatches);  // its own file: no question
  // Two questions in all, one for the No and one for the Yes; the third save added none.
  EXPECT_EQ(answers.questions.size(), 2u);
}

// Runs fn as a user without privileges (root's writes would pass every permission) and hands
// back what it answers. The child builds no window: it shares the parent's display connection.
std::string unprivileged(const std::function<std::string()>& fn) {
  // The child writes its answer to out[1] and the parent reads it from out[0]. The child has only
  // a copy of the parent's memory, so whatever fn changes is lost to the parent, and a gtest check
  // failing inside fn would not be counted there. The findings must therefore travel as text.
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // The group has to change first: once the user id is given up, the process may no longer
    // change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string text = fn();
    ssize_t n = write(out[1], text.data(), text.size());
    // _exit skips the exit handlers and static destructors inherited from the parent, which would
    // otherwise run a second time in the child. A short write ends with 4, so a cut-off text is
    // not taken for the answer.
    _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  // While the parent holds its own write end open, read never reports the end of the data and the
  // loop below would hang.
  close(out[1]);
  std::string text;
  char buf[512];
  // Reads to the end before waiting for the child: a child with more text than the pipe holds
  // would block in write and never exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that was killed by a signal or ended with any code but 0 gives this fixed text, which
  // no test expects.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

TEST_F(Safety, ASaveIntoAReadOnlyFolderKeepsThePatchFileAndSaysWhy) {
  PatchBuilder().name(0, "Grand").write(dir.file("gm.mxp"));
  std::filesystem::create_directory(dir.file("ro"));
  // The unprivileged user must be able to enter the scratch folder and read gm.mxp, so that
  // writing into "ro" is the one step that is denied.
  chmod(dir.path().c_str(), 0755);
  chmod(dir.file("gm.mxp").c_str(), 0644);
  chmod(dir.file("ro").c_str(), 0555);
  const std::string target = dir.file("ro/new.mxp");
  // The dialog is built without Create, so the child opens no window. It sends back the last
  // message and the table's current file joined by "|"; that file must still be gm.mxp after the
  // failed save.
  std::string seen = unprivileged([&]() -> std::string {
    tolvanDialog d;
    typeName(d, "Bright");
    answers.file = target;
    d.notify(Notify::Clicked, kIdSavePatches);
    std::string last = answers.boxes.empty() ? "(no box)" : answers.boxes.back().text;
    return last + "|" + std::string(fieldText(d.settings.patchConfigFile));
  });
  EXPECT_EQ(seen, "Patch file - " + target + " can't be written\n" + target +
                      ": Permission denied|gm.mxp");
  // Checked in the parent, which sees the same disk: the failed save leaves no partial file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Two inputs that can't be read come first, a missing file and a folder, then a good song whose
// module can't be written.
TEST_F(Safety, FailuresOfAConversionNameTheFileAndTheReason) {
  writeSong(dir.file("song.mid"));
  std::filesystem::create_directory(dir.file("song.XM"));  // no module can replace a folder
  writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
  PatchBuilder().inst(0, dir.file("piano.xi")).drumChan(0).write(dir.file("gm.mxp"));
  // The report is answered with SAVE, so the conversion of the good song gets as far as writing
  // its module.
  answers.onExecute = [](gui::Dialog&) { return kIdSave; };
  tolvanDialog d;
  struct Case {
    std::string midi, text;
  };
  const Case cases[] = {
      {dir.file("gone.mid"),
       "Can't open the file\n" + dir.file("gone.mid") + ": No such file or directory"},
      {dir.path(), "Can't open the file\n" + dir.path() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    // Each round starts with no messages, so exactly one box must come from the conversion itself.
    answers.boxes.clear();
    d.SetText(kIdMidiFile, c.midi);
    d.notify(Notify::Clicked, kIdConvert);
    ASSERT_EQ(answers.boxes.size(), 1u) << c.midi;
    EXPECT_EQ(answers.boxes[0].text, c.text);
    EXPECT_EQ(answers.boxes[0].caption, "File Error");
  }
  answers.boxes.clear();
  d.SetText(kIdMidiFile, dir.file("song.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  ASSERT_EQ(answers.boxes.size(), 1u);
  // The module is named after the song, song.mid giving song.XM in the same folder. Only the start
  // of the message is compared; the wording of the reason is left open.
  EXPECT_TRUE(answers.boxes[0].text.starts_with("Can't create the file\n" + dir.file("song.XM") +
                                                ": "))
      << answers.boxes[0].text;
}

TEST_F(Safety, TheReportMarksAMissingXiFileAndSaveKeepsTheConversion) {
  writeSong(dir.file("song.mid"));
  const std::string lead = dir.file("lead.xi");
  PatchBuilder().name(0, "Lead").inst(0, lead).drumChan(0).write(dir.file("gm.mxp"));
  std::vector<std::string> listed;
  bool stayedOpen = false;
  // Plays the user in front of the report: reads the list, presses SAVE while lead.xi is missing,
  // notes whether the report is still open, then supplies the file and presses SAVE again.
  answers.onExecute = [&](gui::Dialog& report) {
    for (int i = 0; i < report.GetCount(kIdUndefinedList); ++i)
      listed.push_back(report.GetString(kIdUndefinedList, i));
    report.notify(Notify::Clicked, kIdSave);
    stayedOpen = report.hasWindow();
    writeXi(lead, xiInstrument("Lead"));  // the user puts the file in place
    report.notify(Notify::Clicked, kIdSave);
    return kIdCancel;
  };
  tolvanDialog d;
  // Drops whatever was reported while the dialog was built, so the count below is that of the
  // conversion alone.
  answers.boxes.clear();
  d.SetText(kIdMidiFile, dir.file("song.mid"));
  d.notify(Notify::Clicked, kIdConvert);
  EXPECT_EQ(listed, (std::vector<std::string>{"Undefined Patches :", "  none",
                                              "Missing or invalid XI files :",
                                              "  0 : Lead - " + lead +
                                                  ": No such file or directory"}));
  EXPECT_TRUE(stayedOpen);
  // One message for two presses: the first SAVE complained about the missing file and the second
  // had nothing to report.
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "Can't open the instrument file - " + lead + "\n" + lead +
                                       ": No such file or directory");
  EXPECT_TRUE(std::filesystem::exists(dir.file("song.XM")));  // the second SAVE wrote it
}

// The file and the window change different settings while the program runs, and exit must keep
// both. Format0 is added to the file, Pan goes from 1 to 0 in it, Tempo is switched off in the
// window, and Quantize is touched by neither.
TEST_F(Safety, ExitKeepsSettingsEditedInTheFileMeanwhile) {
  SettingsBuilder().value("Quantize", 1).value("Pan", 1).write(dir.file("TOLVAN.INI"));
  tolvanApp app;
  app.InitMainWindow();
  tolvanDialog& d = *app.mainDialog();
  // While the program runs, the user edits the file by hand...
  writeFileText(dir.file("TOLVAN.INI"),
                readFileText(dir.file("TOLVAN.INI")) + "Format0=1\n");
  std::string text = readFileText(dir.file("TOLVAN.INI"));
  // Swaps the five characters of "Pan=1". If they were not there, find would give npos and replace
  // would throw, so the test can't pass without having made the edit.
  text.replace(text.find("Pan=1"), 5, "Pan=0");
  writeFileText(dir.file("TOLVAN.INI"), text);
  // ...and changes something else in the window.
  d.Check(kIdTempo, false);
  d.notify(Notify::Clicked, kIdExit);
  std::string after = readFileText(dir.file("TOLVAN.INI"));
  EXPECT_TRUE(contains(after, "Format0=1\n")) << after;
  // The program read Pan=1 at the start; writing back all it holds in memory would undo the edit
  // made by hand.
  EXPECT_TRUE(contains(after, "Pan=0\n")) << after;
  EXPECT_TRUE(contains(after, "Tempo=0\n")) << after;
  EXPECT_TRUE(contains(after, "Quantize=1\n")) << after;
}

TEST_F(Safety, ANewSettingsFileGoesToTheConfigurationFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv gave. After that `saved` only tells
  // whether the variable was set.
  std::string before = saved ? saved : "";
  // Set before the app is built, to a folder that does not exist yet; the program has to create it
  // along with its tolvan subfolder.
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  {
    tolvanApp app;
    app.InitMainWindow();
    app.mainDialog()->notify(Notify::Clicked, kIdExit);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("config/tolvan/TOLVAN.INI")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("TOLVAN.INI")));
  // The environment belongs to the whole process and would carry over into later tests. A variable
  // that was not set is removed, since an empty one is not the same as none.
  if (saved) setenv("XDG_CONFIG_HOME", before.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
