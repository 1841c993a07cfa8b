/*
 * Turns conversion statistics into the report's texts, without touching any window.
 */
#include "ui/report_text.h"

namespace ui {

std::string counterText(const std::string& caption, uint64_t value) {
  return caption + " " + std::to_string(value);
}

uint64_t lostNotesTotal(const ConvStats& s) {
  // Widening the first operand makes every addition 64 bits wide: two counters of 4000000000 give
  // 8000000000.
  return uint64_t{s.lostChannels} + s.lostNoInstrument + s.lostDrums + s.lostZeroVolume +
         s.lostRange;
}

std::string unusedDrumsText(const ConvStats& s) {
  bool hasKit = false;
  // The scan starts at slot 1 and stops at the first zero, so a drum kit behind a gap would not be
  // found.
  for (std::size_t i = 1; i < std::size(s.instrumentTable) && s.instrumentTable[i] != 0; ++i) {
    if (s.instrumentTable[i] == kDrumInstrument) {
      hasKit = true;
      break;
    }
  }
  if (!hasKit) return "not used";
  std::string text;
  // If only samples 3 and 7 went unplayed, the text is "3 7 ", with the blank at the end.
  for (int sample = 1; sample < 16; ++sample)
    if (s.drumSampleUsed[sample] == 0) text += std::to_string(sample) + " ";
  return text.empty() ? "none" : text;
}

std::vector<std::string> undefinedPatchLines(const ConvStats& s, const ConvSettings& settings) {
  std::vector<std::string> lines = {"Undefined Patches :"};
  if (s.undefinedPrograms[0] == 0) {
    lines.push_back("  none");
    return lines;
  }
  for (uint8_t v : s.undefinedPrograms) {
    if (v == 0) break;
    // Entries hold the program number plus one, which leaves 0 free to end the list: 1 stands for
    // program 0. A number outside the patch map gets an empty name.
    int program = v - 1;
    std::string name = program < kPrograms ? std::string(fieldText(settings.name[program])) : "";
    lines.push_back("  " + std::to_string(program) + " : " + name);
  }
  return lines;
}

}  // namespace ui
