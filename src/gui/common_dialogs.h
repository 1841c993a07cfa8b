// Message boxes, file-open and file-save dialogs, the help viewer, and the one seam through which
// tests answer them (and modal dialogs) without a person.
#pragma once

#include <map>
#include <string>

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

// Answers the program's questions in place of a person. Installed by tests only.
class Responder {
public:
  virtual ~Responder() = default;
  // A message box with its owner (null: none), text and caption; the answer is the button (1 OK).
  virtual int messageBox(Dialog* owner, const std::string& text, const std::string& caption) = 0;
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

// Runs a file dialog; true when the user chose a file with OK.
bool runFileDialog(Dialog* owner, FileDialogRequest& req);

// Opens the help viewer at the context's anchor (the start of the text when it has none).
void showHelp(Dialog* owner, const HelpBook& book, int context);

// The filter in FLTK's chooser form: "MIDI files (*.mid)", entries separated by tabs.
std::string chooserFilter(const std::string& filter);

}  // namespace gui
