/*
 * Turns the converter's counters and zero-terminated tables into plain numbers and lists, then
 * words them for display. makeConversionReport does all the reading of those records; the text
 * functions work from its result alone and leave it unchanged, so they can be called in any order.
 */
#include "run/conversion_report.h"

#include "core/gm_names.h"

#include <algorithm>

namespace {
constexpr int kDrumSamples = 16;

// A negative count becomes 0; converted directly, -1 would turn into 4294967295.
uint32_t count16(int16_t value) { return static_cast<uint32_t>(std::max<int>(value, 0)); }

// Entry 0 is not examined, and the first zero after it ends the search. The sizeof bound counts
// entries only while each is one byte wide.
bool tableHasDrumKit(const ConvStats& conv) {
  for (std::size_t i = 1; i < sizeof conv.instrumentTable && conv.instrumentTable[i] != 0; ++i) {
    if (conv.instrumentTable[i] == kDrumInstrument) return true;
  }
  return false;
}
}  // namespace

ConversionReport makeConversionReport(const ConvSettings& settings, const MidiStats& midi,
                                      const ConvStats& conv) {
  ConversionReport r;
  r.midi = midi;
  r.channels = count16(settings.channels);
  r.length = count16(conv.length);
  r.patterns = count16(conv.patterns);
  r.instruments = count16(conv.instruments);
  r.notes = conv.notes;
  r.lostChannels = conv.lostChannels;
  r.lostNoInstrument = conv.lostNoInstrument;
  r.lostDrums = conv.lostDrums;
  r.lostZeroVolume = conv.lostZeroVolume;
  r.lostRange = conv.lostRange;
  // Widening the first term makes every addition 64-bit, as they run left to right.
  r.lostTotal = uint64_t{r.lostChannels} + r.lostNoInstrument + r.lostDrums + r.lostZeroVolume +
                r.lostRange;
  // Each value is a program number plus one, which leaves 0 free to end the list: 1 records
  // program 0.
  for (uint8_t v : conv.undefinedPrograms) {
    if (v == 0) break;
    if (v > kPrograms) continue;  // no program has that number
    r.undefinedPrograms.push_back({v - 1, std::string(fieldText(settings.name[v - 1]))});
  }
  r.lostBeforeProgram = conv.lostBeforeProgram;
  for (int k = 1; k <= kMidiChannels; ++k) {
    // Bit 0 is channel 1, so a mask of 0x14 gives channels 3 and 5.
    if (conv.channelsBeforeProgram >> (k - 1) & 1u) r.channelsBeforeProgram.push_back(k);
  }
  r.hasDrumKit = tableHasDrumKit(conv);
  if (r.hasDrumKit) {
    for (int s = 1; s < kDrumSamples; ++s) {
      if (conv.drumSampleUsed[s] == 0) r.unusedDrums.push_back(s);
    }
  }
  return r;
}

std::vector<std::string> undefinedPatchLines(const ConversionReport& r) {
  std::vector<std::string> lines{"Undefined Patches :"};
  if (r.undefinedPrograms.empty()) lines.push_back("  none");
  // A program the set gives no name shows the name General MIDI gives it, in brackets.
  for (const UndefinedProgram& p : r.undefinedPrograms) {
    std::string name = p.name.empty() ? "(" + std::string(gmProgramName(p.program)) + ")" : p.name;
    lines.push_back("  " + std::to_string(p.program) + " : " + name);
  }
  return lines;
}

std::string unusedDrumsText(const ConversionReport& r) {
  if (!r.hasDrumKit) return "not used";
  if (r.unusedDrums.empty()) return "none";
  std::string text;
  for (int s : r.unusedDrums) text += std::to_string(s) + " ";
  return text;
}

std::string beforeProgramText(const ConversionReport& r) {
  if (r.lostBeforeProgram == 0) return "";
  std::string channels;
  for (int k : r.channelsBeforeProgram) channels += " " + std::to_string(k);
  // The noun follows the number of channels but the verb the number of notes: "2 notes on channel
  // 3 come".
  bool one = r.channelsBeforeProgram.size() == 1;
  return std::to_string(r.lostBeforeProgram) + (r.lostBeforeProgram == 1 ? " note" : " notes") +
         " on channel" + (one ? "" : "s") + channels +
         (r.lostBeforeProgram == 1 ? " comes" : " come") +
         " before any program change: no instrument plays them";
}
