#include "ui/tolvan_app.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "core/progress.h"
#include "gui/common_dialogs.h"
#include "gui/pump.h"
#include "gui/widgets.h"
#include "ui/artwork.h"
#include "ui/progress_gadget.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"

int normaliseShowCommand(int show) { return show == 0 || show == 7 ? show : 1; }

tolvanApp::tolvanApp(int showCommand) : showCommand_(showCommand) {}

tolvanApp::~tolvanApp() = default;

void tolvanApp::InitMainWindow() {
  showCommand_ = normaliseShowCommand(showCommand_);
  gui::applyLook();
  gui::registerBitmap(ui::kWaitPictureControl + 1000, ui::waitPicture());
  dialog_ = new tolvanDialog(nullptr);
  frame_ = std::make_unique<gui::DecoratedFrame>(kFrameTitle, dialog_, kFrameWidth, kFrameHeight);
  dialog_->setFrame(frame_.get());
  frame_->setIcon(ui::programIcon());
  auto bar = std::make_unique<gui::StatusBar>(FL_HELVETICA_BOLD, gui::kDialogFontSize);
  bar->insert(std::make_unique<ProgressGadget>(kBannerLine));
  frame_->insertStatusBar(std::move(bar));
  setPumpHook(gui::pumpOneEvent);
  frame_->Create(showCommand_ != 0);
  if (!midiFile_.empty()) dialog_->midiFileEdit.SetText(midiFile_);
  if (showCommand_ == 7) frame_->window()->iconize();
}

int tolvanApp::Run() {
  InitMainWindow();
  while (frame_->shown()) Fl::wait();
  setPumpHook(nullptr);
  return 0;
}

namespace {
// Answers the exit status when the arguments ask for no window.
std::optional<int> commandLineOnly(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (first == "--version" || first == "-V") {
    std::printf("tolvan %s\n", TOLVAN_VERSION);
    return 0;
  }
  if (first == "--help" || first == "-h" || argc > 2 || (first.size() > 1 && first[0] == '-')) {
    std::printf("Usage: tolvan [MIDIFILE]\nThe TOLVAN File Converter's window; MIDIFILE is "
                "filled in as the MIDI file to convert.\n");
    return first == "--help" || first == "-h" ? 0 : 2;
  }
  return std::nullopt;
}
}  // namespace

int OwlMain(int argc, char** argv) {
  if (std::optional<int> status = commandLineOnly(argc, argv)) return *status;
  try {
    tolvanApp app;
    if (argc > 1) app.openWith(argv[1]);
    return app.Run();
  } catch (const std::exception& e) {
    gui::messageBox(nullptr, e.what(), "Exception");
    return -1;
  }
}
