// The main dialog: owns the one settings record, shows and edits the conversion settings, the
// channel-allocation masks and the patch map, runs conversions, and writes the settings file
// when it may close.
#pragma once

#include <memory>
#include <string>

#include "core/conv_settings.h"
#include "core/extensions.h"
#include "gui/dialog.h"
#include "storage/patch_file.h"

namespace gui {
class DecoratedFrame;
struct FileDialogRequest;
}  // namespace gui

class tolvanDialog : public gui::Dialog {
public:
  explicit tolvanDialog(gui::Dialog* parent = nullptr);
  ~tolvanDialog() override;

  void SetupWindow() override;
  bool CanClose() override;

  void GetSettings();
  void ShowPatch();
  void ShowChannelMask();
  void StoreChannelMask();

  // The frame whose client the dialog is; the convert command swaps the wait dialog in there.
  void setFrame(gui::DecoratedFrame* frame) { frame_ = frame; }

  // Handlers of the response table.
  void CmConvert();
  void CmExit();
  void CmHelp();
  void CmBrowseMidi();
  void CmBrowseInst();
  void CmBrowseDrumInst();
  void CmLoadPatches();
  void CmSavePatches();
  void EvNameChange();
  void EvInstChange();
  void EvDrumChanChange();
  void EvDrumInstChange();
  void CmMusical();
  void CmOptions();

  std::string startDir;

  gui::Edit midiFileEdit, nameEdit, instEdit, drumInstEdit;
  gui::ComboBox channelsList, programList, drumChanList, channelNoList;
  gui::RadioButton quantize[4];   // 1/64, 1/32, 1/16, 1/8: index = quantisation code
  gui::RadioButton roundDown[2];  // Nearest, Down: index = roundDown value
  gui::CheckBox panBox, volumeBox, pitchBox, expressionBox, tempoBox, modulationBox;
  gui::CheckBox optimization[2];  // Patterns, Drums: index = bit number

  ConvSettings settings;
  Extensions extensions;  // the extension keys of the settings file, kept and written back
  FileDialogPath fileData;
  int16_t maskChannel = -1;

protected:
  bool dispatch(gui::Notify n, int id) override;

private:
  bool browse(gui::FileDialogRequest& req, const std::string& current);
  void showPatchCaption();
  // The patch table as last read or saved, and whether the table differs from it.
  void markTableSaved();
  bool tableEdited() const;
  // At exit: true when the table is unchanged, or the user saved it or chose not to.
  bool mayDropTableChanges();
  // Saves the table under the chosen name, asking before another patch file is replaced;
  // true when it was written.
  bool savePatchesAs(const std::string& chosen);
  bool savePatchesWithDialog();
  // The start-up message of a patch file that cannot be read, with the file and the reason.
  static std::string startupPatchText(const std::string& message);
  void showPatchLoadError(const std::string& path);
  std::unique_ptr<ConvSettings> savedTable_;
  // The settings file's values as read at start-up: at exit only what changed since is written.
  std::unique_ptr<ConvSettings> readSettings_;
  Extensions readExtensions_;
  // The Musical box as the extensions stand, and the settings file in use.
  void showExtensions();
  // Loads the set of a SoundFont bank (built first when the cache lacks it) as Load loads a
  // patch file, and names the bank in the settings file; false after a message on failure.
  bool loadSoundFont(const std::string& bank);
  // The start-up load: the set of the settings file's SoundFont, else its patch file; with
  // neither, how to get a set, and the offer of the system's SoundFont.
  void loadStartupSet();
  void startWithoutSet(const std::string& patchMessage);
  void showAfterLoad();
  gui::DecoratedFrame* frame_ = nullptr;
};
