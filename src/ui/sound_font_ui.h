// The window's SoundFont sets and extensions: the settings file's SoundFont key, the first
// start's offer of the system's General MIDI SoundFont, the Musical box and the Options dialog
// (the members of tolvanDialog that do this are in sound_font_ui.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "core/extensions.h"

// The SoundFont key of the settings file in use: set to the bank whose set is loaded, emptied
// when a patch file is loaded instead (only when it named one).
void rememberSoundFont(const std::string& bank);
void forgetSoundFont();

// Whether every extension of --musical is on at its value.
bool isMusical(const Extensions& x);
// Turns --musical's extensions on, or off (the others stay as they are).
void setMusicalSet(Extensions& x, bool on);

// The lines the report adds for the extensions in force and what the song uses that the module
// leaves out ("Extensions : ...", "Left out : ..." each followed by the option that carries it,
// "Warning : ...").
std::vector<std::string> reportHintLines(const std::string& midiFile, const ConvSettings& s,
                                         const Extensions& x, uint32_t patterns);
