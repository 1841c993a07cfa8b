/*
 * Turns a SoundFont bank into the loaded instrument set and keeps the extension controls in step
 * with the record. At start loadStartupSet asks for the set of the remembered bank, loads settings
 * and patches, and goes on to startWithoutSet when no patch file could be read; that one offers
 * the system's bank through loadSoundFont, which the Load button uses too. The bank's path passes
 * from one start to the next in the settings file's SoundFont key. The free functions serve that
 * key, the Musical set and the report's extra lines.
 */
#include "ui/sound_font_ui.h"

#include <filesystem>
#include <iterator>
#include <sys/stat.h>

#include "gui/common_dialogs.h"
#include "gui/frame.h"
#include "platform/directory.h"
#include "platform/profile.h"
#include "run/song_hints.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"
#include "storage/sound_font_set.h"
#include "ui/options_dialog.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"

using namespace ui;

namespace {
constexpr const char* kSoundFontErrorCaption = "SoundFont Error";
constexpr const char* kNoSetHint =
    "\n\nNo instrument set yet: press Load and choose a SoundFont bank (.sf2) or a patch file "
    "(.mxp). A General MIDI SoundFont comes with the package fluid-soundfont-gm (or "
    "timgm6mb-soundfont).";

std::string settingsPath() { return settingsFilePath(); }

// stat follows links, so a link to a regular file counts; a directory, a missing file or a failed
// call gives false.
bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string soundFontOptions() {
  return Profile(kSettingsSection, settingsPath()).getString(kSoundFontOptionsKey,
                                                              kDefaultSetOptions);
}

// The offer of the system's SoundFont when there is no set: "Use it" (1) or "Not now" (2).
enum OfferId { kIdUseIt = 1, kIdNotNow = 2, kIdOfferMessage = 60, kIdOfferBank = 61 };
using enum gui::Kind;
const gui::ControlRes kOfferControls[] = {
    {kIdOfferMessage, Static, "", 8, 6, 304, 8, 0},
    {gui::kNoId, Static,
     "No instrument set yet. The system's General MIDI SoundFont can make one:", 8, 18, 304, 8,
     0},
    {kIdOfferBank, Static, "", 16, 28, 296, 8, 0},
    {gui::kNoId, Static,
     "Its set is built once into the cache folder. Load takes another SoundFont or patch file.",
     8, 40, 304, 8, 0},
    {kIdUseIt, DefButton, "Use it", 96, 54, 60, 14, gui::kTabStop},
    {kIdNotNow, Button, "Not now", 164, 54, 60, 14, gui::kTabStop},
};
const gui::DialogRes kOfferDialog = {2004, 320, 74, kOfferControls, std::size(kOfferControls)};

class OfferDialog : public gui::Dialog {
public:
  // No owner is passed, since the offer can come up while the main dialog is still being
  // constructed and has no window.
  OfferDialog(const std::string& message, const std::string& bank)
      : gui::Dialog(kOfferDialog, nullptr) {
    setTitle("Instrument Set");
    SetText(kIdOfferMessage, message);
    SetText(kIdOfferBank, bank);
  }
};

std::string absolutePath(const std::string& path) {
  // The path is normalized as text, without looking at links: in /music/songs, ../banks/a.sf2
  // becomes /music/banks/a.sf2. If the absolute path can't be formed, the path is kept as given.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// info.flag has no dashes while a hint's flag has them, and the match is exact; null means that no
// extension carries the hint.
const ExtensionInfo* extensionOfFlag(const std::string& flag) {
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    if (flag == std::string("--") + info.flag) return &info;
  }
  return nullptr;
}
}  // namespace

void rememberSoundFont(const std::string& bank) {
  Profile p(kSettingsSection, newSettingsFilePath());
  // Stored absolute, so that a later start from another directory finds the same bank.
  p.writeString(kSoundFontKey, absolutePath(bank));
  p.flush();
}

void forgetSoundFont() {
  Profile p(kSettingsSection, settingsPath());
  if (p.getString(kSoundFontKey, "").empty()) return;
  // An empty value stands for no bank; loadStartupSet then asks for no set.
  p.writeString(kSoundFontKey, "");
  p.flush();
}

bool isMusical(const Extensions& x) {
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    // A musical value of 0 marks an extension outside the set. One that is on at another value
    // breaks the set: where musical is 2, a 1 gives false.
    if (info.musical != 0 && x.get(info.id) != info.musical) return false;
  }
  return true;
}

void setMusicalSet(Extensions& x, bool on) {
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    // Off writes 0 even over a value chosen in the Options dialog.
    if (info.musical != 0) x.set(info.id, on ? info.musical : 0);
  }
}

std::vector<std::string> reportHintLines(const std::string& midiFile, const ConvSettings& s,
                                         const Extensions& x, uint32_t patterns) {
  std::vector<std::string> lines;
  if (x.any()) lines.push_back("Extensions : " + extensionNames(x));
  // Without a result only the left-out lines are missing; the extensions and the pattern warning
  // still come.
  if (std::optional<SongUse> use = readSongUse(midiFile, s)) {
    for (const SongHint& h : songHints(*use, x)) {
      if (h.key == "notesBeforeProgram") continue;  // the report's "No program" line says it
      const ExtensionInfo* info = extensionOfFlag(h.flag);
      lines.push_back("Left out : " + h.text);
      lines.push_back(info ? "  Options: " + extensionCaption(info->id) + ", or Musical"
                           : "  no option carries it");
    }
  }
  std::string warning = patternWarning(patterns, s.quantize);
  if (!warning.empty()) lines.push_back("Warning : " + warning);
  return lines;
}

void tolvanDialog::loadStartupSet() {
  std::string patchMessage;
  std::string bank = Profile(kSettingsSection, settingsPath()).getString(kSoundFontKey, "");
  SetResult set;
  // With no bank remembered, set keeps its empty patchFile, and the settings load below runs
  // without naming a patch file.
  if (!bank.empty()) set = soundFontSet(bank, soundFontOptions());
  // Empty tables and defaults, the settings file, drum channel 10, then the patch file.
  bool patchRead = set.patchFile.empty()
                       ? loadStartupSettings(settings, patchMessage)
                       : loadStartupSettings(settings, patchMessage, kSettingsFileName,
                                             set.patchFile);
  ReadExtensionSettings(extensions);
  // A bank that fails does not stop the start: the load without its set has run by now, and
  // startWithoutSet follows if that read no patch file either.
  if (!set.error.empty()) {
    gui::messageBox(nullptr, "SoundFont - " + bank + " gives no instrument set: " + set.error,
                    kSoundFontErrorCaption);
  }
  if (!patchRead) startWithoutSet(patchMessage);
}

void tolvanDialog::startWithoutSet(const std::string& loadMessage) {
  const std::string patchMessage = startupPatchText(loadMessage);
  std::string system = findSystemSoundFont();
  if (system.empty()) {
    // A missing settings file is taken as the first start, and only then is the hint added.
    bool firstStart = !isFile(settingsPath());
    gui::messageBox(nullptr, patchMessage + (firstStart ? kNoSetHint : ""),
                    kPatchLoadErrorCaption);
    return;
  }
  OfferDialog offer(patchMessage, system);
  if (offer.Execute() == kIdUseIt) loadSoundFont(system);
}

bool tolvanDialog::loadSoundFont(const std::string& bank) {
  // This also runs from the dialog's constructor, before setFrame has been called, so both the
  // owner and the frame may be missing.
  gui::Dialog* owner = hasWindow() ? this : nullptr;
  // The build keeps the window alive through the pump; a close waits for its end.
  if (frame_) frame_->holdClose();
  SetResult r = soundFontSet(bank, soundFontOptions());
  if (frame_) frame_->releaseClose();
  if (r.patchFile.empty()) {
    gui::messageBox(owner, "SoundFont - " + bank + " gives no instrument set: " + r.error,
                    kSoundFontErrorCaption);
    return false;
  }
  if (!loadPatchesFrom(r.patchFile, settings)) {
    gui::messageBox(owner, patchLoadErrorText(r.patchFile), kPatchLoadErrorCaption);
    return false;
  }
  // Done only once the set is loaded, so a bank that fails here does not replace the remembered
  // one.
  rememberSoundFont(bank);
  return true;
}

void tolvanDialog::CmMusical() {
  setMusicalSet(extensions, IsChecked(kIdMusical) == 1);
  showExtensions();
}

void tolvanDialog::CmOptions() {
  OptionsDialog options(this, extensions);
  // Choices are taken over only on OK; showExtensions then ticks Musical if they make up the full
  // set.
  if (options.Execute() == OptionsDialog::kOk) options.take();
  showExtensions();
  SetFocus(kIdOptions);
}

void tolvanDialog::showExtensions() {
  // The box follows the values: it is clear as soon as one extension of the set differs, even if
  // the others are on.
  Check(kIdMusical, isMusical(extensions));
  SetText(kIdSettingsFile, "Settings: " + settingsPath());
}
