// Looking inside songs and sets: --info shows what MIDI files play, --check-patches checks
// every XI file of a patch file and what songs would miss.
#pragma once

#include "cli/cli_options.h"
#include "core/conv_settings.h"

// Reads each MIDI file and reports it in the form o.report asks for; the exit status.
int runInfo(const CliOptions& o);
// Checks the patch table of the settings; with MIDI files, the programs each uses that the
// table maps to no XI file or to one that is not valid. The exit status: 1 when an XI file the
// table names is missing or not valid, or a MIDI file cannot be read. Notes before a channel's
// first program change are named as lost unless x has DefaultProgram.
int runCheckPatches(const CliOptions& o, const ConvSettings& s, const Extensions& x);
