/*
 * Settles which SoundFont a run uses and turns it into the path of a patch file. namedSoundFont
 * picks the bank from the options or the settings file, and systemSoundFontOrSay supplies the
 * installed one when the caller has nothing else. patchFileOfSoundFont passes either to
 * soundFontSet and shows progress while a set is built. Failures are reported here, so a caller
 * that gets an empty optional only has to stop.
 */
#include "cli/cli_sound_font.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_messages.h"
#include "cli/terminal_progress.h"
#include "platform/profile.h"
#include "storage/settings_file.h"
#include "storage/sound_font_set.h"

namespace {
std::string settingsKey(const std::string& settingsName, const char* key, const char* fallback) {
  return Profile(kSettingsSection, settingsName).getString(key, fallback);
}

// True for folders too, since only the success of stat counts.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A relative name the current folder lacks is taken from the settings file's folder.
std::string besideSettings(const std::string& name, const std::string& settingsFound) {
  std::size_t slash = settingsFound.rfind('/');
  // A name that is found from the current folder wins over one beside the settings file. With
  // settings at "conf/a.ini" and no local "gm.sf2", the name becomes "conf/gm.sf2" if that exists.
  if (name.empty() || name[0] == '/' || exists(name) || slash == std::string::npos) return name;
  std::string beside = settingsFound.substr(0, slash + 1) + name;
  // When neither place has it, the name goes back as written.
  return exists(beside) ? beside : name;
}

// Null when no bar is wanted; in Auto mode standard error must be a terminal. The display is
// registered by raw pointer while the caller owns it, so the caller must unregister it before
// letting it go.
std::unique_ptr<TerminalProgress> buildProgress(const CliOptions& o) {
  bool bar = o.progress == ProgressMode::Always ||
             (o.progress == ProgressMode::Auto && isatty(STDERR_FILENO));
  if (!bar) return nullptr;
  auto display = std::make_unique<TerminalProgress>(stderr);
  setProgressDisplay(display.get());
  return display;
}
}  // namespace

std::string namedSoundFont(const CliOptions& o, const std::string& settingsName,
                           const std::string& settingsFound) {
  if (!o.soundFont.empty()) return o.soundFont;
  // Once -p is given, the settings file's bank is not consulted. An ordinary patch file gives an
  // empty string, which sends loadSet on to read it directly.
  if (!o.patchFile.empty()) return isSoundFont(o.patchFile) ? o.patchFile : std::string();
  return besideSettings(settingsKey(settingsName, kSoundFontKey, ""), settingsFound);
}

std::optional<std::string> patchFileOfSoundFont(const CliOptions& o, const std::string& bank,
                                                const std::string& settingsName) {
  // The set options come from the settings file even when the bank itself came from the command
  // line.
  std::string options = settingsKey(settingsName, kSoundFontOptionsKey, kDefaultSetOptions);
  std::unique_ptr<TerminalProgress> display;
  // The callback announces the build and creates the display; if it is not called, display stays
  // null.
  SetResult r = soundFontSet(bank, options, [&](const std::string& cache) {
    printMessage(bank, "building its instrument set in " + cache +
                           " (once: later runs take it from there)");
    display = buildProgress(o);
  });
  // Unregister first, then destroy: the other order would leave the registered pointer dangling
  // for a moment.
  setProgressDisplay(nullptr);
  display.reset();
  // An empty path is the sign of failure, and r.error holds the reason.
  if (r.patchFile.empty()) {
    printMessage(bank, "Can't make the instrument set of the SoundFont", r.error);
    return std::nullopt;
  }
  if (o.verbose) {
    printMessage("", "soundfont: " + bank + "; instrument set: " + r.patchFile +
                         (r.built ? " (built now)" : " (from the cache)"));
  }
  return r.patchFile;
}

std::optional<std::string> systemSoundFontOrSay() {
  std::string bank = findSystemSoundFont();
  if (!bank.empty()) return bank;
  std::string places;
  for (const std::string& c : systemSoundFontCandidates()) {
    places += (places.empty() ? "" : ", ") + c;
  }
  printMessage("", "no instrument set: no patch file or SoundFont was given or found, and no "
                   "General MIDI SoundFont is installed (looked for " +
                       (places.empty() ? std::string("none") : places) + ")");
  printMessage("", "install one ('apt-get install fluid-soundfont-gm' or 'apt-get install "
                   "timgm6mb-soundfont'), or give one with --soundfont BANK.sf2");
  return std::nullopt;
}
