/*
 * Builds the main window and runs its event loop until the frame is no longer shown. The look, the
 * icon and the wait picture come first because the dialog's constructor may already open message
 * boxes, and the frame must exist before setFrame can link the dialog to it.
 */
#include "ui/tolvan_app.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>

#include "core/progress.h"
#include "gui/desktop.h"
#include "gui/pump.h"
#include "gui/widgets.h"
#include "ui/artwork.h"
#include "ui/progress_gadget.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"

tolvanApp::tolvanApp() = default;

tolvanApp::~tolvanApp() = default;

void tolvanApp::InitMainWindow() {
  gui::applyLook();
  gui::setProgramIcon(ui::programIcon());  // every window, the start-up message box too
  gui::registerBitmap(ui::kWaitPictureControl + 1000, ui::waitPicture(gui::displayScale()),
                      gui::displayScale());
  dialog_ = new tolvanDialog(nullptr);
  frame_ = std::make_unique<gui::DecoratedFrame>(kFrameTitle, dialog_, kFrameWidth, kFrameHeight);
  dialog_->setFrame(frame_.get());
  frame_->setIcon(ui::programIcon());
  auto bar = std::make_unique<gui::StatusBar>(FL_HELVETICA_BOLD, gui::dialogFontSize());
  bar->insert(std::make_unique<ProgressGadget>(kBannerLine));
  frame_->insertStatusBar(std::move(bar));
  setPumpHook(gui::pumpOneEvent);
  frame_->Create(true);
  if (!midiFile_.empty()) dialog_->midiFileEdit.SetText(midiFile_);
}

int tolvanApp::Run() {
  InitMainWindow();
  while (frame_->shown()) Fl::wait();
  // Unhooked after the loop, so no later progress call pumps events for a closed window.
  setPumpHook(nullptr);
  return 0;
}
