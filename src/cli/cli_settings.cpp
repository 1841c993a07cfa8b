#include "cli/cli_settings.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "cli/cli_messages.h"
#include "cli/cli_sound_font.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/profile_file.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"
#include "storage/sound_font_set.h"

namespace {
bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void tellSearch(const std::string& name, const std::string& found) {
  std::string places;
  // A name with a slash is not searched for, so places stays empty and the message leaves out the
  // list of folders.
  if (name.find('/') == std::string::npos) {
    for (const std::string& dir : settingsSearchDirs()) places += (places.empty() ? "" : ":") + dir;
  }
  printMessage("", "settings file: " + (isFile(found) ? found : "none found") +
                       (places.empty() ? "" : " (looked for " + name + " in " + places + ")"));
}

// A relative patch file that is not in the current folder is taken from the settings file's
// folder when it is there.
void besideSettingsFile(char (&patch)[kPathChars], const std::string& settingsPath) {
  std::string name(fieldText(patch));
  std::string_view folder = folderPart(settingsPath);
  if (name.empty() || name[0] == '/' || isFile(name) || folder.empty()) return;
  std::string beside = joinPath(folder, name);
  if (isFile(beside) && beside.size() < kPathChars) setField(patch, beside);
}

std::string flagText(const char* name, int16_t on) {
  // The leading space lets the callers join the pieces directly. Any value but 0 counts as on, so
  // a masked bit can be passed as well.
  return std::string(on ? " --" : " --no-") + name;
}

std::string channelList(uint32_t mask) {
  // The reverse of parseChannelList: mask 0x8FF has a run of bits 0 to 7 and then bit 11, which
  // gives "1-8,12".
  std::string text;
  for (int e = 0; e < 32;) {
    if ((mask >> e & 1u) == 0) {
      ++e;
      continue;
    }
    // Runs to the last set bit in a row; testing end + 1 against 32 first keeps the shift inside
    // the mask.
    int end = e;
    while (end + 1 < 32 && (mask >> (end + 1) & 1u)) ++end;
    text += (text.empty() ? "" : ",") + std::to_string(e + 1);
    if (end > e) text += "-" + std::to_string(end + 1);
    e = end + 1;
  }
  return text.empty() ? "none" : text;
}
}  // namespace

std::string settingsAsOptions(const ConvSettings& s) {
  std::string text = std::string("-q ") + quantizeValue(s.quantize);
  text += s.roundDown ? " --round down" : " --round nearest";
  text += " -c " + (s.channels == 0 ? std::string("auto") : std::to_string(s.channels));
  text += flagText("pan", s.pan) + flagText("volume", s.volume) +
          flagText("expression", s.expression) + flagText("pitch", s.pitch) +
          flagText("modulation", s.modulation) + flagText("tempo", s.tempo) +
          flagText("shared-patterns", s.optimization & 1);
  text += s.optimization & 2 ? " --drop-unused-drums" : " --keep-unused-drums";
  text += " --drum-channel " + (s.drumChan == 0 ? std::string("none") : std::to_string(s.drumChan));
  text += " --drum-xi '" + std::string(fieldText(s.drumInst)) + "'";
  for (int m = 0; m < kMidiChannels; ++m) {
    // A full mask allows every XM channel and restricts nothing, so only narrowed channels are
    // shown.
    if (s.cflags[m] != 0xFFFFFFFFu) {
      text += " --allow " + std::to_string(m + 1) + "=" + channelList(s.cflags[m]);
    }
  }
  return text;
}

std::string extensionsAsOptions(const Extensions& x) {
  std::string text;
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    text += flagText(info.flag, x.on(info.id) ? 1 : 0);
    // The number follows only when the extension is on, because the --no- form takes none.
    if (info.value && x.on(info.id)) text += " " + std::to_string(x.get(info.id));
  }
  return text;
}

namespace {
// The XI files that a relative path of the table was found at elsewhere than where the patch
// file says: beside the patch file for a set whose paths are relative to it, else the current
// folder.
void tellResolvedXiFiles(const ConvSettings& named, const ConvSettings& s) {
  std::string patch(fieldText(s.patchConfigFile));
  std::size_t slash = patch.rfind('/');
  std::string folder = slash == std::string::npos ? "" : patch.substr(0, slash + 1);
  bool relative = patchPathsAreRelative(patch);
  auto tell = [&](const std::string& what, std::string_view text, std::string_view resolved) {
    if (text.empty() || text[0] == '/') return;
    std::string says = (relative ? folder : "") + std::string(text);
    if (resolved == says) return;
    printMessage("", what + ": XI file " + std::string(resolved) + " (the patch file names " +
                         std::string(text) + ")");
  };
  for (int p = 0; p < kPrograms; ++p) {
    tell("program " + std::to_string(p), fieldText(named.inst[p]), fieldText(s.inst[p]));
  }
  tell("drum kit", fieldText(named.drumInst), fieldText(s.drumInst));
  ProfileFile file;
  if (file.load(patch) != ProfileFile::Status::Loaded) return;
  std::vector<std::string> parts = readDrumParts(patch);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string key = drumPartKey(static_cast<int>(i) + 2);
    tell("drum kit " + key, file.getString(kPatchSection, key, ""), parts[i]);
  }
}

// The patch file the run reads: the one named with -p, or the one the settings name, taken from
// the settings file's folder when it is a bare or relative name that the current folder lacks.
std::string patchFileFor(const CliOptions& o, const std::string& settingsName,
                         const std::string& found) {
  // A name from -p is used exactly as typed and never looked for beside the settings file.
  if (!o.patchFile.empty()) return o.patchFile;
  // A scratch record, read only to learn the patch file's name; the caller's settings are not
  // touched yet. The startup values go in before the file is read over them.
  auto named = std::make_unique<ConvSettings>();
  setStartupSettings(*named);
  ReadSettingsFile(*named, settingsName);
  besideSettingsFile(named->patchConfigFile, found);
  return std::string(fieldText(named->patchConfigFile));
}
}  // namespace

namespace {
// The patch file the settings name is not there, or none is named: the set of the system's
// SoundFont is read instead. With none installed, a run with a settings file goes on with the
// empty table after the patch file's message, as the window does; without one it stops after
// saying what to install.
// A patch file that was read holds a patch table; else a message says why not.
bool isPatchFile(const std::string& patch) {
  std::string problem = patchFileProblem(patch);
  if (problem.empty()) return true;
  printMessage(patch, "Not a patch file", problem);
  return false;
}

bool loadSystemSet(const CliOptions& o, const std::string& name, bool settingsFound,
                   const std::string& patch, std::string& message, ConvSettings& s) {
  if (settingsFound) printMessage(patch, message, openFailureReason(patch));
  std::optional<std::string> system =
      settingsFound ? std::optional<std::string>(findSystemSoundFont()) : systemSoundFontOrSay();
  if (!system) return false;
  // No set to fall back on: converting with an empty table would write modules without
  // instruments and call them converted.
  if (system->empty()) return false;
  if (o.verbose || settingsFound) {
    printMessage("", "using the system's General MIDI SoundFont " + *system);
  }
  std::optional<std::string> setPatch = patchFileOfSoundFont(o, *system, name);
  if (!setPatch) return false;
  if (loadStartupSettings(s, message, name, *setPatch)) return true;
  printMessage(*setPatch, message, openFailureReason(*setPatch));
  return false;
}

// Reads the settings and the patch file of the set: the one the options or the settings name,
// a SoundFont's, or the system SoundFont's when neither a patch file nor a SoundFont is given
// or found. False after a message when there is no set to convert with.
bool loadSet(const CliOptions& o, const std::string& name, const std::string& found,
             ConvSettings& s) {
  std::string bank = namedSoundFont(o, name, found);
  std::optional<std::string> patch =
      bank.empty() ? std::optional<std::string>(patchFileFor(o, name, found))
                   : patchFileOfSoundFont(o, bank, name);
  if (!patch) return false;
  std::string message;
  if (loadStartupSettings(s, message, name, *patch)) return isPatchFile(*patch);
  if (bank.empty() && o.patchFile.empty()) {
    return loadSystemSet(o, name, isFile(found), *patch, message, s);
  }
  std::string tooLarge = profileSizeProblem(*patch);
  printMessage(*patch, message, tooLarge.empty() ? openFailureReason(*patch) : tooLarge);
  return false;
}
}  // namespace

bool prepareSettings(const CliOptions& o, ConvSettings& s, Extensions& x) {
  std::string name = o.settingsFile.empty() ? kSettingsFileName : o.settingsFile;
  std::string found = findBareName(name);
  if (o.verbose) tellSearch(name, found);
  // A settings file that cannot be read would leave the run on the defaults, unsaid.
  std::string tooLarge = profileSizeProblem(found);
  if (!tooLarge.empty()) {
    printMessage(found, "Can't read the settings file", tooLarge);
    return false;
  }
  if (!loadSet(o, name, found, s)) return false;
  auto named = std::make_unique<ConvSettings>(s);
  resolveXiPathsBesidePatchFile(s);
  if (o.verbose) printMessage("", "patch file: " + std::string(fieldText(s.patchConfigFile)));
  if (o.verbose) tellResolvedXiFiles(*named, s);
  applyOptions(o, s);
  ReadExtensionSettings(x, name);
  applyExtensionOptions(o, x);
  if (o.verbose) printMessage("", "settings: " + settingsAsOptions(s) + extensionsAsOptions(x));
  return true;
}
