// The one record of conversion settings and patch table that every stage of a conversion reads.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Path fields hold a whole path of this platform; program names keep their 29 characters.
constexpr std::size_t kPathChars = PATH_MAX;
constexpr std::size_t kNameChars = 30;
constexpr int kPrograms = 128;
constexpr int kMidiChannels = 16;

struct ConvSettings {
  char patchConfigFile[kPathChars];     // patch file whose contents fill name, inst, drumInst, drumChan
  char name[kPrograms][kNameChars];     // display name of each General MIDI program
  char inst[kPrograms][kPathChars];     // XI file of each program; empty = no instrument
  char drumInst[kPathChars];            // XI file of the drum kit
  int16_t quantize;                     // 0 = 1/64, 1 = 1/32, 2 = 1/16, 3 = 1/8 of a whole note per row
  int16_t channels;                     // 0 = Auto, else even 2..32; -1 after a failed Auto calculation
  int16_t tempo;                        // flag: carry tempo changes
  int16_t roundDown;                    // flag: round event times down (else to the nearest row)
  int16_t drumChan;                     // MIDI channel 1..16 of the drums, 0 = none
  int16_t optimization;                 // bit 0: share identical patterns; bit 1: drop unused drums
  int16_t pan;                          // flag: carry controller 10
  int16_t volume;                       // flag: carry controller 7
  int16_t expression;                   // flag: carry controller 11
  int16_t pitch;                        // flag: carry the pitch wheel
  int16_t modulation;                   // flag: carry controller 1
  uint32_t cflags[kMidiChannels];       // bit e: XM channel e + 1 may play notes of MIDI channel m + 1
};

// The record as the program starts before any file is read: empty tables, the documented
// defaults, drum channel 10 and "gm.mxp" as the patch file.
void setStartupSettings(ConvSettings& s);

// Copies text into a fixed zero-terminated field, cut to the field's size less one.
template <std::size_t N>
void setField(char (&field)[N], std::string_view text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// The text of a zero-terminated field (never reads past the field).
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}
