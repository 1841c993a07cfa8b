// Where the command line's instrument set comes from when it is a SoundFont: --soundfont, -p
// naming a bank, the SoundFont key of the settings file, or the system's General MIDI bank when
// neither a patch file nor a SoundFont is given or found. The set is taken from the cache or
// built there first (see storage/sound_font_set.h).
#pragma once

#include <optional>
#include <string>

#include "cli/cli_options.h"

// The bank the options or the settings file name: --soundfont, -p when it names a SoundFont,
// else the settings file's SoundFont key (a relative one found beside the settings file when
// the current folder lacks it). Empty when none is named.
std::string namedSoundFont(const CliOptions& o, const std::string& settingsName,
                           const std::string& settingsFound);

// The patch file of the bank's set, built first when the cache lacks it (with a line on standard
// error, and the progress bar where the options want one). Nothing, after a message, on failure.
std::optional<std::string> patchFileOfSoundFont(const CliOptions& o, const std::string& bank,
                                                const std::string& settingsName);

// With no set named or found: the system's General MIDI SoundFont, or nothing after a message
// that says what to install.
std::optional<std::string> systemSoundFontOrSay();
