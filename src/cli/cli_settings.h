// The settings a run of tolvan-convert starts from: the settings file found by the settings
// search, the patch file, the options laid over them; and what --verbose tells about them.
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "core/conv_settings.h"
#include "core/extensions.h"

// Reads the settings and patch files as the window does at start-up and lays the options over
// them. False, after a message, when the run cannot go on: the patch file (named with -p or by
// the settings) cannot be read or is no patch file, or there is no instrument set at all (no
// settings file and no patch file). With o.verbose, tells on standard error what was used. The
// extensions come from the same settings file, with the flags laid over them.
bool prepareSettings(const CliOptions& o, ConvSettings& s, Extensions& x);

// The settings in force as the options that would give them ("-q 64 --round nearest ...").
std::string settingsAsOptions(const ConvSettings& s);
// The extensions the same way, each one in table order: " --exact-tempo --no-format0
// --tail-channels 2 ...", so that the two together give the settings from any settings file.
std::string extensionsAsOptions(const Extensions& x);
