// The application: a fixed-size decorated frame with the main dialog as its client and the
// progress gadget in its status bar.
#pragma once

#include <memory>
#include <string>

#include "gui/frame.h"

class tolvanDialog;

// The version is the project's (CMakeLists.txt), the one every program's --version prints.
constexpr const char* kFrameTitle = "TOLVAN File Converter v" TOLVAN_VERSION;
constexpr const char* kBannerLine =
    "TOLVAN File Converter v" TOLVAN_VERSION "  -  Standard MIDI to Extended Module";
constexpr int kFrameWidth = 442;
constexpr int kFrameHeight = 332;

class tolvanApp {
public:
  tolvanApp();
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
  std::string midiFile_;
  std::unique_ptr<gui::DecoratedFrame> frame_;
  tolvanDialog* dialog_ = nullptr;  // owned by the frame
};
