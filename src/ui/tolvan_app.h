// The application: a fixed-size decorated frame with the main dialog as its client and the
// progress gadget in its status bar.
#pragma once

#include <memory>
#include <string>

#include "gui/frame.h"

class tolvanDialog;

constexpr const char* kFrameTitle = "TOLVAN File Converter v1.1";
constexpr const char* kBannerLine =
    "TOLVAN File Converter v1.1  -  Standard MIDI to Extended Module";
constexpr int kFrameWidth = 442;
constexpr int kFrameHeight = 332;

// A request to start maximised or minimised-and-active starts in the normal size: anything but
// 0 (hidden) and 7 (minimised without activation) becomes 1 (normal).
int normaliseShowCommand(int show);

class tolvanApp {
public:
  explicit tolvanApp(int showCommand = 1);
  virtual ~tolvanApp();
  tolvanApp(const tolvanApp&) = delete;
  tolvanApp& operator=(const tolvanApp&) = delete;

  // Builds the main window, shows it and handles events until it closes.
  int Run();
  // Builds the frame, the main dialog, the status bar and its gadget, and shows the frame.
  virtual void InitMainWindow();

  // A MIDI file named when the program was started: the dialog opens with it in its MIDI file
  // edit, as if the user had typed it.
  void openWith(std::string midiFile) { midiFile_ = std::move(midiFile); }

  gui::DecoratedFrame* mainWindow() const { return frame_.get(); }
  tolvanDialog* mainDialog() const { return dialog_; }

private:
  int showCommand_;
  std::string midiFile_;
  std::unique_ptr<gui::DecoratedFrame> frame_;
  tolvanDialog* dialog_ = nullptr;  // owned by the frame
};

// The program's entry: runs the application; an escaping exception is shown in a message box
// captioned "Exception" and gives -1. "tolvan FILE" opens with FILE as the MIDI file;
// --version and --help print on standard output and start no window.
int OwlMain(int argc, char** argv);
