// Instrument sets made from SoundFont banks on first use and kept in the user's cache folder, so
// that a song converts with nothing but a bank: the set builder (tolvan-sf2xi) runs as a child
// process once per bank, builder and options, and later runs take the set it left.
//
// A set is built into a temporary folder beside its final place and renamed into place only when
// the builder finished without fault, so a set cut short is never seen under its name. A lock
// file per set makes concurrent first runs build it once: the others wait and take it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The settings file's keys (section "Config") of the bank and of the builder's options.
constexpr const char* kSoundFontKey = "SoundFont";
constexpr const char* kSoundFontOptionsKey = "SoundFontOptions";
// The options the builder gets unless the settings give others: drum keys the kit's one
// instrument would play with a stand-in become further kit parts.
constexpr const char* kDefaultSetOptions = "--split-kit";
// Names the builder program in place of the search (for tests and unusual installs).
constexpr const char* kSetBuilderVariable = "TOLVAN_SF2XI";
// A colon-separated list of SoundFont files in place of the system's General MIDI ones (an
// empty value: there is none).
constexpr const char* kSystemSoundFontsVariable = "TOLVAN_SYSTEM_SOUNDFONTS";

// Whether the file starts as a SoundFont bank does: "RIFF", a size, "sfbk".
bool isSoundFont(const std::string& path);

// The system's General MIDI banks in the order they are preferred: Debian's default-GM
// alternative, then FluidR3_GM and TimGM6mb (or the list the variable gives).
std::vector<std::string> systemSoundFontCandidates();
// The first of them that is a SoundFont, or the empty text.
std::string findSystemSoundFont();

// $XDG_CACHE_HOME/tolvan/sets, else ~/.cache/tolvan/sets; empty without either.
std::string setCacheDirectory();

// The builder program: the variable's, the one beside the running program, the one of the build
// tree this program was built in, else the first in PATH; empty when there is none.
std::string findSetBuilder();

struct SetResult {
  std::string patchFile;  // the set's patch file; empty on failure
  bool built = false;     // this call built it (false: taken from the cache)
  std::string error;      // what failed, with the reason
};

// The set of the bank for these builder options (blank-separated words): taken from the cache,
// or built there first. beforeBuild is called when a build starts (with the cache folder), so
// the front end can say so and install its progress display; the build's progress goes to the
// installed display.
SetResult soundFontSet(const std::string& bank, const std::string& options = kDefaultSetOptions,
                       const std::function<void(const std::string&)>& beforeBuild = {});

// The folder name of the set: the bank's file name, then a hash of the bank's bytes, the
// options and the builder (its version and file). Empty when the bank cannot be read.
std::string setName(const std::string& bank, const std::string& options,
                    const std::string& builder);
