// The patch map's Save, the message of a failed Load, and the question at exit about a table
// that was not saved.
// Every message names the file and gives the system's reason below the message itself.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "gui/common_dialogs.h"
#include "platform/file_reason.h"
#include "platform/safe_file.h"
#include "run/failure_reason.h"
#include "storage/patch_file.h"
#include "storage/patch_target.h"
#include "ui/resources.h"
#include "ui/tolvan_dialog.h"

namespace {

constexpr const char* kPatchSaveErrorCaption = "Patch File Save Error";
constexpr const char* kUnsavedCaption = "MIDI to XM Patches";
constexpr const char* kUnsavedQuestion = "Save changes to the patch file?";

std::string cantBeWritten(const std::string& path) {
  return "Patch file - " + path + " can't be written";
}

// Why a profile write failed: a folder that takes no new file, the writer's own reason, else why
// the file cannot be read (an existing file that cannot be read is never replaced).
std::string writeFailureReason(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return systemReason(errno);  // the folder's
  if (int error = lastWriteError()) return systemReason(error);
  std::string reason = openFailureReason(path);
  return reason.empty() ? "it can't be written" : reason;
}

template <class Field>
bool sameField(const Field& a, const Field& b) {
  return std::memcmp(a, b, sizeof a) == 0;
}

// The path in "Patch file - PATH doesn't exist".
std::string pathInLoadError(const std::string& message) {
  const std::string head = "Patch file - ", tail = " doesn't exist";
  if (message.rfind(head, 0) != 0 || message.size() < head.size() + tail.size()) return {};
  return message.substr(head.size(), message.size() - head.size() - tail.size());
}

}  // namespace

std::string tolvanDialog::startupPatchText(const std::string& message) {
  std::string path = pathInLoadError(message);
  return boxText(message, path, openFailureReason(path));
}

void tolvanDialog::markTableSaved() { savedTable_ = std::make_unique<ConvSettings>(settings); }

bool tolvanDialog::tableEdited() const {
  if (!savedTable_) return false;
  const ConvSettings& s = *savedTable_;
  return !sameField(s.name, settings.name) || !sameField(s.inst, settings.inst) ||
         !sameField(s.drumInst, settings.drumInst) || s.drumChan != settings.drumChan;
}

bool tolvanDialog::mayDropTableChanges() {
  if (!tableEdited()) return true;
  std::string current(fieldText(settings.patchConfigFile));
  std::string text = kUnsavedQuestion;
  if (!current.empty()) text += "\n" + current;
  switch (gui::ask(this, text, kUnsavedCaption, gui::Buttons::YesNoCancel)) {
    case gui::kAnswerYes:
      return current.empty() ? savePatchesWithDialog() : savePatchesAs(current);
    case gui::kAnswerNo:
      return true;
    default:
      return false;
  }
}

void tolvanDialog::showPatchLoadError(const std::string& path) {
  gui::messageBox(this, boxText(patchLoadErrorText(path), path, openFailureReason(path)),
                  kPatchLoadErrorCaption);
}

void tolvanDialog::CmSavePatches() { savePatchesWithDialog(); }

bool tolvanDialog::savePatchesWithDialog() {
  auto req = gui::FileDialogRequest{};
  req.kind = gui::FileDialogKind::Save;
  req.title = kSavePatchTitle;
  req.filter = kPatchFilter;
  if (!browse(req, std::string(fieldText(settings.patchConfigFile)))) return false;
  return savePatchesAs(req.chosen);
}

bool tolvanDialog::savePatchesAs(const std::string& chosen) {
  const std::string path = patchSavePath(chosen);
  const std::string current(fieldText(settings.patchConfigFile));
  if (patchTargetKind(path) == PatchTarget::PatchFile && !sameFile(path, current) &&
      gui::ask(this, "Patch file - " + path + " already exists.\nReplace it?", kSavePatchTitle,
               gui::Buttons::YesNo) != gui::kAnswerYes)
    return false;
  std::string reason, why;
  switch (savePatchesTo(chosen, settings, &why)) {
    case PatchSave::Written:
      markTableSaved();
      showPatchCaption();
      return true;
    case PatchSave::NotPatchFile:
      reason = "not a patch file (it holds other data); it was left as it is";
      break;
    case PatchSave::Refused:
      reason = "the name is longer than " + std::to_string(kPathChars - 1) + " characters";
      break;
    case PatchSave::NotWritten:
      // A refusal by rule says why; a failure of the system has the system's reason.
      reason = why.rfind("it is ", 0) == 0 ? why : writeFailureReason(path);
      break;
  }
  gui::messageBox(this, boxText(cantBeWritten(path), path, reason), kPatchSaveErrorCaption);
  return false;
}
