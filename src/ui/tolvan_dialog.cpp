/*
 * Links the main dialog's controls to the settings record and runs its commands. The constructor
 * loads the record and keeps a copy of what the settings file held; SetupWindow then fills the
 * controls from the record. Patch names, instrument files and the drum fields are written back as
 * they change, while the conversion controls and the shown channel mask are collected by
 * GetSettings, so that must run before the record is used. CanClose does this and then writes the
 * settings, passing the start-up copy along.
 */
#include "ui/tolvan_dialog.h"

#include <FL/Fl_Input.H>

#include <cstdio>

#include "core/gm_names.h"
#include "gui/common_dialogs.h"
#include "gui/frame.h"
#include "platform/directory.h"
#include "storage/settings_file.h"
#include "storage/sound_font_set.h"
#include "ui/help_text.h"
#include "ui/sound_font_ui.h"
#include "ui/resources.h"

using namespace ui;
using gui::Notify;

namespace {

constexpr const char* kMidiFilter = "MIDI files (*.mid)|*.mid|";
constexpr const char* kXiFilter = "XI Instruments (*.xi)|*.xi|";
constexpr const char* kPickInstrument = "Select an instrument";
constexpr const char* kLoadSetFilter =
    "Patch files and SoundFonts (*.{mxp,sf2,sf3})|*.{mxp,sf2,sf3}|"
    "MIDI to XM patches (*.mxp)|*.mxp|SoundFonts (*.{sf2,sf3})|*.{sf2,sf3}|";

// Leaves the directory and file name open; browse() fills them from the edit's text.
gui::FileDialogRequest fileRequest(gui::FileDialogKind kind, const char* title, const char* filter,
                                   bool mustExist) {
  gui::FileDialogRequest req;
  req.kind = kind;
  req.title = title;
  req.filter = filter;
  req.mustExist = mustExist;
  return req;
}

}  // namespace

tolvanDialog::tolvanDialog(gui::Dialog* parent)
    : gui::Dialog(kMainDialog, parent),
      midiFileEdit(*this, kIdMidiFile),
      nameEdit(*this, kIdName),
      instEdit(*this, kIdInst),
      drumInstEdit(*this, kIdDrumInst),
      channelsList(*this, kIdChannels),
      programList(*this, kIdProgram),
      drumChanList(*this, kIdDrumChan),
      channelNoList(*this, kIdChannelNo),
      quantize{{*this, kIdQuant64}, {*this, kIdQuant32}, {*this, kIdQuant16}, {*this, kIdQuant8}},
      roundDown{{*this, kIdRoundNearest}, {*this, kIdRoundDown}},
      panBox(*this, kIdPan),
      volumeBox(*this, kIdVolume),
      pitchBox(*this, kIdPitch),
      expressionBox(*this, kIdExpression),
      tempoBox(*this, kIdTempo),
      modulationBox(*this, kIdModulation),
      optimization{{*this, kIdOptPatterns}, {*this, kIdOptDrums}} {
  // Taken before anything else runs, because the exit write is given the directory the program
  // started in.
  startDir = currentDirectory();
  loadStartupSet();
  // What the settings file held at start-up: at exit only what changed since is written.
  readSettings_ = std::make_unique<ConvSettings>();
  // The defaults go in first and the file is read over them, into a record of its own, so later
  // edits to settings leave it alone.
  setStartupSettings(*readSettings_);
  ReadSettingsFile(*readSettings_);
  // loadStartupSet has read the extensions by now; copied earlier, this would make the file's own
  // values look like changes at exit.
  readExtensions_ = extensions;
  markTableSaved();
}

tolvanDialog::~tolvanDialog() = default;

bool tolvanDialog::dispatch(Notify n, int id) {
  static const gui::Response<tolvanDialog> table[] = {
      {Notify::Clicked, kIdConvert, &tolvanDialog::CmConvert},
      {Notify::Clicked, kIdExit, &tolvanDialog::CmExit},
      {Notify::Clicked, kIdHelp, &tolvanDialog::CmHelp},
      {Notify::Clicked, kIdBrowseMidi, &tolvanDialog::CmBrowseMidi},
      {Notify::Clicked, kIdLoadPatches, &tolvanDialog::CmLoadPatches},
      {Notify::Clicked, kIdSavePatches, &tolvanDialog::CmSavePatches},
      {Notify::SelChanged, kIdProgram, &tolvanDialog::ShowPatch},
      {Notify::TextChanged, kIdName, &tolvanDialog::EvNameChange},
      {Notify::TextChanged, kIdInst, &tolvanDialog::EvInstChange},
      {Notify::Clicked, kIdBrowseInst, &tolvanDialog::CmBrowseInst},
      {Notify::SelChanged, kIdDrumChan, &tolvanDialog::EvDrumChanChange},
      {Notify::TextChanged, kIdDrumInst, &tolvanDialog::EvDrumInstChange},
      {Notify::Clicked, kIdBrowseDrumInst, &tolvanDialog::CmBrowseDrumInst},
      {Notify::SelChanged, kIdChannelNo, &tolvanDialog::ShowChannelMask},
      {Notify::Clicked, kIdMusical, &tolvanDialog::CmMusical},
      {Notify::Clicked, kIdOptions, &tolvanDialog::CmOptions},
  };
  return gui::respond(*this, table, n, id);
}

// Shows the record in the controls once they exist.
void tolvanDialog::SetupWindow() {
  channelsList.AddString("Auto");
  for (int n = 2; n <= 32; n += 2) channelsList.AddString(std::to_string(n));
  // Entry i stands for 2 * i channels and entry 0 for Auto: 8 channels select entry 4, 32 select
  // entry 16.
  channelsList.SetSelIndex(settings.channels / 2);
  // The name scrolls as it is typed, up to what the patch table holds.
  if (auto* name = dynamic_cast<Fl_Input*>(widgetOf(kIdName)))
    name->maximum_size(static_cast<int>(kNameChars) - 1);
  // The number shows in the closed list; the open list adds the General MIDI name.
  for (int p = 0; p < kPrograms; ++p)
    programList.AddString(std::to_string(p) + "\t" + gmProgramName(p));
  programList.SetSelIndex(0);
  ShowPatch();
  drumChanList.AddString("--");
  for (int c = 1; c <= kMidiChannels; ++c) drumChanList.AddString(std::to_string(c));
  // Entry 0 is no drum channel, so the index is the channel number itself: channel 10 is entry 10.
  drumChanList.SetSelIndex(settings.drumChan);
  drumInstEdit.SetText(fieldText(settings.drumInst));
  // Unlike the drum list this one has no leading entry: index 0 is channel 1, and the index is the
  // one cflags uses.
  for (int c = 1; c <= kMidiChannels; ++c) channelNoList.AddString(std::to_string(c));
  channelNoList.SetSelIndex(0);
  // -1 means that no channel's mask is on show yet. With a channel number here, ShowChannelMask
  // would first store the still unfilled boxes over that channel's mask.
  maskChannel = -1;
  ShowChannelMask();
  // The test keeps a value out of range from indexing past the array; no button is set then. Index
  // 0 is 1/64 and 3 is 1/8, the reverse of the order in the dialog.
  if (settings.quantize >= 0 && settings.quantize < 4) quantize[settings.quantize].SetCheck(true);
  if (settings.roundDown >= 0 && settings.roundDown < 2)
    roundDown[settings.roundDown].SetCheck(true);
  const std::pair<gui::CheckBox*, int16_t> flags[] = {
      {&panBox, settings.pan},
      {&volumeBox, settings.volume},
      {&expressionBox, settings.expression},
      {&pitchBox, settings.pitch},
      {&tempoBox, settings.tempo},
      {&modulationBox, settings.modulation},
  };
  for (const auto& [box, flag] : flags)
    if (flag) box->SetCheck(true);
  // Bit 0 is Patterns and bit 1 is Drums, so 3 sets both; GetSettings adds them up the same way.
  if (settings.optimization & 1) optimization[0].SetCheck(true);
  if (settings.optimization & 2) optimization[1].SetCheck(true);
  showPatchCaption();
  showExtensions();
}

void tolvanDialog::showPatchCaption() { SetText(kIdPatchGroup, patchCaption(settings)); }

// Copies the conversion controls into the record.
void tolvanDialog::GetSettings() {
  // The boxes hold the shown channel's mask, which otherwise reaches the record only when another
  // channel is selected.
  StoreChannelMask();
  settings.channels = static_cast<int16_t>(channelsList.GetSelIndex() * 2);
  if (settings.channels < 0) settings.channels = 0;  // no entry selected: Auto
  // Button 0 is Nearest, so rounding down is also the result when neither button is checked.
  settings.roundDown = roundDown[0].GetCheck() == 1 ? 0 : 1;
  settings.pan = panBox.GetCheck() == 1;
  settings.volume = volumeBox.GetCheck() == 1;
  settings.expression = expressionBox.GetCheck() == 1;
  settings.pitch = pitchBox.GetCheck() == 1;
  settings.tempo = tempoBox.GetCheck() == 1;
  settings.modulation = modulationBox.GetCheck() == 1;
  // If no button is checked, the old value stays.
  for (int16_t i = 0; i < 4; ++i)
    if (quantize[i].GetCheck() == 1) settings.quantize = i;
  settings.optimization = static_cast<int16_t>((optimization[0].GetCheck() == 1 ? 1 : 0) +
                                               (optimization[1].GetCheck() == 1 ? 2 : 0));
}

void tolvanDialog::ShowChannelMask() {
  // The boxes still show the channel being left, so they are stored under the old maskChannel
  // before the new mask overwrites them.
  if (maskChannel >= 0) StoreChannelMask();
  int a = channelNoList.GetSelIndex();
  if (a < 0 || a >= kMidiChannels) return;
  // Each box takes one bit: a mask of 5 checks boxes 102 and 104 and clears the rest.
  for (int e = 0; e < 32; ++e) Check(kIdFirstChannelBox + e, (settings.cflags[a] >> e) & 1u);
  maskChannel = static_cast<int16_t>(a);
}

void tolvanDialog::StoreChannelMask() {
  if (maskChannel < 0 || maskChannel >= kMidiChannels) return;
  // Built up from zero, so a cleared box clears its bit; 1u keeps the shift defined up to bit 31.
  uint32_t mask = 0;
  for (int e = 0; e < 32; ++e)
    if (IsChecked(kIdFirstChannelBox + e) == 1) mask |= 1u << e;
  settings.cflags[maskChannel] = mask;
}

void tolvanDialog::ShowPatch() {
  int i = programList.GetSelIndex();
  if (i < 0 || i >= kPrograms) return;
  // The list already has the new selection, so the text-changed handlers that this sets off write
  // the same text back to the same program.
  nameEdit.SetText(fieldText(settings.name[i]));
  instEdit.SetText(fieldText(settings.inst[i]));
}

void tolvanDialog::EvNameChange() {
  int i = programList.GetSelIndex();
  // Stored with each change, so selecting another program needs no store step first, unlike the
  // channel mask.
  if (i >= 0 && i < kPrograms) setField(settings.name[i], nameEdit.GetText());
}

void tolvanDialog::EvInstChange() {
  int i = programList.GetSelIndex();
  if (i >= 0 && i < kPrograms) setField(settings.inst[i], instEdit.GetText());
}

void tolvanDialog::EvDrumChanChange() {
  int c = drumChanList.GetSelIndex();
  // -1, no selection, leaves the drum channel as it is; 0 is a real choice and means none.
  if (c >= 0) settings.drumChan = static_cast<int16_t>(c);
}

void tolvanDialog::EvDrumInstChange() { setField(settings.drumInst, drumInstEdit.GetText()); }

// An edited patch table is saved, left or kept open as the user answers.
bool tolvanDialog::CanClose() {
  // Asked first: a refusal returns before the controls are collected or the settings written.
  if (!mayDropTableChanges()) return false;
  GetSettings();
  writeSettingsAtExit(startDir, settings, extensions, *readSettings_, readExtensions_);
  return true;
}

void tolvanDialog::CmExit() {
  if (CanClose()) Destroy(2);
}

void tolvanDialog::CmHelp() { gui::showHelp(this, helpBook(), kHelpMainWindow); }

// Presets the shared file dialog from the edit's text and runs it.
bool tolvanDialog::browse(gui::FileDialogRequest& req, const std::string& current) {
  // Starts empty, so nothing of the last browse, perhaps for another edit, carries over into this
  // one.
  fileData = FileDialogPath{};
  SetFileDialogPath(current, fileData);
  req.dir = fileData.dialogDir;
  req.file = fileData.dialogFile;
  // On false the callers leave their edit or tables as they are; req.chosen counts only after
  // true.
  if (!gui::runFileDialog(this, req)) return false;
  fileData.dialogFile = req.chosen;
  return true;
}

void tolvanDialog::CmBrowseMidi() {
  auto req = fileRequest(gui::FileDialogKind::Open, "Select a file to convert", kMidiFilter, true);
  if (browse(req, midiFileEdit.GetText())) midiFileEdit.SetText(req.chosen);
  // The focus goes back to the edit after a cancel too.
  SetFocus(kIdMidiFile);
}

// Setting the edit's text stores it through the edit's text-changed handler.
void tolvanDialog::CmBrowseInst() {
  auto req = fileRequest(gui::FileDialogKind::Open, kPickInstrument, kXiFilter, true);
  if (browse(req, instEdit.GetText())) instEdit.SetText(req.chosen);
}

void tolvanDialog::CmBrowseDrumInst() {
  auto req = fileRequest(gui::FileDialogKind::Open, kPickInstrument, kXiFilter, true);
  if (browse(req, drumInstEdit.GetText())) drumInstEdit.SetText(req.chosen);
}

// A SoundFont bank loads its set (see loadSoundFont); any other file as a patch file.
void tolvanDialog::CmLoadPatches() {
  auto req = fileRequest(gui::FileDialogKind::Open, kLoadPatchTitle, kLoadSetFilter, true);
  if (!browse(req, std::string(fieldText(settings.patchConfigFile)))) return;
  if (isSoundFont(req.chosen)) {
    // loadSoundFont shows its own errors, so a failure ends here without a second message, and the
    // controls are refreshed only on success.
    if (loadSoundFont(req.chosen)) showAfterLoad();
    return;
  }
  if (!loadPatchesFrom(req.chosen, settings)) {
    showPatchLoadError(req.chosen);
    return;
  }
  // Comes only after the patch file has loaded, so a failed load keeps the remembered bank. If the
  // key stayed after a good one, the next start would ask for the bank's set again.
  forgetSoundFont();
  showAfterLoad();
}

void tolvanDialog::showAfterLoad() {
  // The table as loaded becomes the saved state, so that edits are judged against it from here on.
  markTableSaved();
  showPatchCaption();
  // Only the selected program's fields need refreshing; the others come from the record when they
  // are selected.
  ShowPatch();
  drumChanList.SetSelIndex(settings.drumChan);
  drumInstEdit.SetText(fieldText(settings.drumInst));
}
