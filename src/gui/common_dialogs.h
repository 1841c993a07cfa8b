// Message boxes, file-open and file-save dialogs, the help viewer, and the one seam through which
// tests answer them (and modal dialogs) without a person.
#pragma once

#include <map>
#include <string>

class Fl_Window;

namespace gui {

class Dialog;

enum class FileDialogKind { Open, Save };

// What a file dialog is asked and what it answers. The filter is a list of description and
// pattern pairs, each part ended by '|': "MIDI files (*.mid)|*.mid|".
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::string filter;
  std::string dir;         // initial folder; empty: the current one
  std::string file;        // preset file name
  bool mustExist = false;  // open: only an existing file is accepted
  std::string chosen;      // the full path chosen, on OK
};

// Our own help text: HTML with one anchor per context number.
struct HelpBook {
  std::string title;
  std::string html;
  std::map<int, std::string> anchors;  // context number -> anchor name
};

// The buttons of a message box, and the answers: the id of the button pressed.
enum class Buttons { Ok, YesNo, YesNoCancel };
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;  // also the close box and Escape of a box with Cancel
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;      // also the close box and Escape of a box without Cancel

// Answers the program's questions in place of a person. Installed by tests only.
class Responder {
public:
  virtual ~Responder() = default;
  // A message box with its owner (null: none), text and caption; the answer is the button (1 OK).
  virtual int messageBox(Dialog* owner, const std::string& text, const std::string& caption) = 0;
  // A question with more buttons than OK; unless a test says otherwise it is seen as a message
  // box and answered No.
  virtual int ask(Dialog* owner, const std::string& text, const std::string& caption, Buttons) {
    messageBox(owner, text, caption);
    return kAnswerNo;
  }
  // A file dialog: true for OK, with req.chosen set.
  virtual bool fileDialog(Dialog* owner, FileDialogRequest& req) = 0;
  // A modal dialog whose window exists and is set up: the id that closes it.
  virtual int execute(Dialog& dialog) = 0;
  // The help viewer was asked to show a context.
  virtual void help(Dialog* owner, const HelpBook& book, int context) = 0;
};

void setResponder(Responder* responder);
Responder* responder();

// A message box with one OK button and no icon; waits until it is closed and answers 1.
int messageBox(Dialog* owner, const std::string& text, const std::string& caption);

// A message box with the buttons given; waits until it is closed and answers the button.
int ask(Dialog* owner, const std::string& text, const std::string& caption, Buttons buttons);

// Runs a file dialog; true when the user chose a file with OK.
bool runFileDialog(Dialog* owner, FileDialogRequest& req);

// Opens the help viewer at the context's anchor (the start of the text when it has none).
void showHelp(Dialog* owner, const HelpBook& book, int context);

// The windows themselves, whatever responder is installed (tests drive them with real keys).
int messageWindow(Dialog* owner, const std::string& text, const std::string& caption,
                  Buttons buttons);
bool fileChooserWindow(Dialog* owner, FileDialogRequest& req);
void helpWindow(Dialog* owner, const HelpBook& book, int context);
// The help viewer's window while it is shown, else null.
Fl_Window* shownHelpWindow();

// The filter in FLTK's chooser form: "MIDI files (*.mid)", entries separated by tabs.
std::string chooserFilter(const std::string& filter);

}  // namespace gui
