// The facts of a conversion report, taken once from the reader's and the converter's records,
// and the lines of the report dialog. The window and the command line build their reports from
// these, so they always agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"

struct UndefinedProgram {
  int program;       // 0..127
  std::string name;  // the patch table's display name, possibly empty
};

struct ConversionReport {
  MidiStats midi{};
  uint32_t channels = 0;  // XM channel count of the conversion
  uint32_t length = 0;
  uint32_t patterns = 0;
  uint32_t instruments = 0;
  uint32_t notes = 0;
  uint32_t lostChannels = 0;
  uint32_t lostNoInstrument = 0;
  uint32_t lostDrums = 0;
  uint32_t lostZeroVolume = 0;
  uint32_t lostRange = 0;
  uint64_t lostTotal = 0;  // the sum of the five, never wrapped
  // Of lostNoInstrument: notes before their channel's first program change, and those channels
  // (1..16, ascending). DefaultProgram plays them as program 0.
  uint32_t lostBeforeProgram = 0;
  std::vector<int> channelsBeforeProgram;
  std::vector<UndefinedProgram> undefinedPrograms;  // in the order the converter met them
  bool hasDrumKit = false;        // the module holds the drum kit instrument
  std::vector<int> unusedDrums;   // drum samples 1..15 no note played, ascending
};

ConversionReport makeConversionReport(const ConvSettings& settings, const MidiStats& midi,
                                      const ConvStats& conv);

// The report dialog's list: "Undefined Patches :", then "  none" or one "  %d : %s" per program
// (a program without a name in the table: its General MIDI name in brackets).
std::vector<std::string> undefinedPatchLines(const ConversionReport& r);
// The unused drum samples as the dialog shows them: "not used" without a drum kit, "none" when
// every sample was played, else each number followed by one blank ("3 7 12 ").
std::string unusedDrumsText(const ConversionReport& r);
// Why the notes before a program change are lost, for the report; empty when there are none:
// "12 notes on channels 3 5 come before any program change: no instrument plays them".
std::string beforeProgramText(const ConversionReport& r);
