// CONVERT: the main dialog as a host of the conversion run. The run itself (reading, the pattern
// limit, Auto channels, converting, writing) lives in the core and is shared with the command
// line; the dialog shows its messages and its report and swaps the wait picture in and out.
#include <FL/Fl.H>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "core/conv_error.h"
#include "run/conversion_run.h"
#include "run/failure_reason.h"
#include "storage/patch_file.h"
#include "gui/common_dialogs.h"
#include "gui/frame.h"
#include "platform/directory.h"
#include "storage/settings_file.h"
#include "ui/blank_dialog.h"
#include "ui/info_dialog.h"
#include "ui/resources.h"
#include "ui/sound_font_ui.h"
#include "ui/tolvan_dialog.h"

namespace {

constexpr const char* kNoDrumKitText =
    "No drum kit XI file is set. Choose one with the browse button beside \"XI file\" (next to "
    "\"Drum ch.\"), or set \"Drum ch.\" to \"--\" to convert without a drum channel.";
constexpr const char* kFormat0Hint =
    "\n\nTurn on \"Format0\" under Options... (or Musical) to read format 0 files.";

// The drum kit is opened under an empty name when none is set: the box says what to do instead
// of naming no file.
bool noDrumKit(const char* title) {
  return std::string_view(title) == "Conversion Error" && convError() == kCantOpenXi &&
         convErrorFile()[0] == '\0';
}

class WindowHost : public ConversionHost {
public:
  WindowHost(tolvanDialog& dialog, gui::DecoratedFrame* frame, std::string midiName)
      : dialog_(dialog), frame_(frame), midiName_(std::move(midiName)) {}

  // The message, then the file it concerns and the system's reason.
  void showMessage(const char* title, const char* text) override {
    if (noDrumKit(title)) {
      gui::messageBox(&dialog_, kNoDrumKitText, title);
      return;
    }
    FailureReason f = explainFailure(text, midiName_, xmFileNameFor(midiName_));
    std::string shown = boxText(f.message, f.file, f.reason);
    if (text == std::string_view(kMidiNotFormat1Text) && !dialog_.extensions.on(Ext::Format0))
      shown += kFormat0Hint;
    gui::messageBox(&dialog_, shown, title);
  }

  void noteGameMusic(const GameMusicFacts& f) override { game_ = f; }
  void noteFurtherInstruments(const std::vector<std::string>& files) override {
    further_ = files;
  }

  ReportAnswer showReport(const ConvSettings& settings, const MidiStats& midi,
                          const ConvStats& conv) override {
    InfoDialog report(&dialog_, settings, midi, conv, game_ ? &*game_ : nullptr);
    report.setFurtherInstruments(further_);
    report.addLines(reportHintLines(midiName_, settings, dialog_.extensions,
                                    static_cast<uint32_t>(std::max<int16_t>(conv.patterns, 0))));
    return report.Execute() == ui::kIdSave ? ReportAnswer::Save : ReportAnswer::Cancel;
  }

  // The wait dialog takes the main dialog's place; the main dialog and its window stay.
  void beginWait() override {
    if (!frame_) return;
    wait_ = std::make_unique<BlankDialog>(&dialog_);
    frame_->SetClientWindow(wait_.get());
    frame_->SetFocus();
    Fl::flush();
  }

  // The main dialog comes back before the wait dialog is destroyed: destroying the client would
  // close the frame.
  void endWait() override {
    if (!frame_ || !wait_) return;
    frame_->SetClientWindow(&dialog_);
    wait_->Destroy(2);
    wait_.reset();
  }

private:
  tolvanDialog& dialog_;
  gui::DecoratedFrame* frame_;
  std::unique_ptr<BlankDialog> wait_;
  std::optional<GameMusicFacts> game_;
  std::vector<std::string> further_;
  std::string midiName_;
};

}  // namespace

void tolvanDialog::CmConvert() {
  GetSettings();
  std::string midiName = midiFileEdit.GetText();
  WindowHost host(*this, frame_, midiName);
  // A close request during the run (the close box stays reachable through the pump) takes
  // effect once the run has ended and the main dialog is back.
  if (frame_) frame_->holdClose();
  {
    XiPathsBesidePatchFile besidePatchFile(settings);
    std::string settingsFile = findBareName(kSettingsFileName);
    runConversion(host, settings, midiName.c_str(), nullptr, extensions, settingsFile.c_str());
  }
  SetFocus(ui::kIdMidiFile);
  if (frame_) frame_->releaseClose();
}
