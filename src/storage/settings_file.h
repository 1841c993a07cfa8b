// The settings file "TOLVAN.INI", section "Config": the conversion settings, the channel masks
// and the path of the current patch file, kept between runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/conv_settings.h"
#include "core/extensions.h"

constexpr const char* kSettingsFileName = "TOLVAN.INI";
constexpr const char* kSettingsSection = "Config";

// Reads every key of the settings file into the record; a missing file or key takes its
// default, and values no control can show are clamped. A bare name is found by the bare-name
// search (current directory, program directory, PATH).
void ReadSettingsFile(ConvSettings& s, const std::string& fileName = kSettingsFileName);

// Writes every key, in the order Quantize, RoundDown, Channels, Tempo, Pan, Volume, Expression,
// Pitch, Modulation, Optimization, PatchConfigFile, Cflags1, Cflags2. The file is replaced all
// or nothing; false when it could not be written (the old file is then unchanged).
bool WriteSettingsFile(const ConvSettings& s, const std::string& fileName = kSettingsFileName);

// The extension keys of the same section (ExactTempo, VelocityCurve, ...: one per extension, see
// core/extensions.h). A missing key or a value the extension does not accept is 0 (off).
void ReadExtensionSettings(Extensions& x, const std::string& fileName = kSettingsFileName);
// Writes every key as above, then the extension keys: each one that is on or already in the
// file, so that a file that never named an extension stays as it was.
bool WriteSettingsFile(const ConvSettings& s, const Extensions& x,
                       const std::string& fileName = kSettingsFileName);

// The start-up load of the record: empty tables and the defaults, then the settings file,
// drum channel 10, then the patch file that the settings name, or patchFile when that is given
// (it then becomes patchConfigFile); last the record is left as the dialog's controls would
// leave it (normalizeAsDialog). When the patch file cannot be opened, patchMessage gets the error
// to show and patchConfigFile becomes empty; the answer is whether the patch file was read.
bool loadStartupSettings(ConvSettings& s, std::string& patchMessage,
                         const std::string& settingsFile = kSettingsFileName,
                         const std::string& patchFile = "");

// The record as the dialog's GetSettings would leave it: an odd channel count becomes the next
// lower even one, flags become 0 or 1, optimisation bits above bit 1 are dropped, a quantisation
// code no radio button shows keeps the default.
void normalizeAsDialog(ConvSettings& s);

// The close step: makes the start-up directory current again, so that the file is found where
// it was read, then writes the settings file.
bool writeSettingsAtExit(const std::string& startDir, const ConvSettings& s);
bool writeSettingsAtExit(const std::string& startDir, const ConvSettings& s,
                         const Extensions& x);

// The desktop's exit write: the file is read again under its lock, and only the keys whose
// value the program changed since it read them (asRead, asReadX), and the keys the file lacks,
// are written; a key the user edited in the file meanwhile keeps the user's value. When no
// settings file is found on the search path, a new one goes to the user's configuration folder
// (newSettingsFilePath).
bool writeSettingsAtExit(const std::string& startDir, const ConvSettings& s, const Extensions& x,
                         const ConvSettings& asRead, const Extensions& asReadX);
// The settings file the desktop program uses: the one the search finds, else where a new one
// goes: $XDG_CONFIG_HOME/tolvan, else ~/.config/tolvan, when the folder above it exists (the
// home folder is never made); else the current folder.
std::string settingsFilePath();
// The same, with the configuration folder made when the file is to be created there.
std::string newSettingsFilePath();

// The 64 characters of one channel-mask key: eight masks from first, each right-aligned in 8
// lower-case hexadecimal digits padded with blanks.
std::string formatMaskKey(const uint32_t* first);
// The eight masks of a channel-mask key, located by position; a field that is not hexadecimal
// (after its leading blanks) gives all 32 bits.
void parseMaskKey(const std::string& value, uint32_t* first);
