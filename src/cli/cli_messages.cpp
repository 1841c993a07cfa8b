/*
 * Builds the one-line texts that go to standard error, and picks the advice that follows a refused
 * MIDI file. printMessage prints what messageLine composes, leaving out an empty file or reason
 * along with its colon. midiFailureHint tells the cases apart by the reader's message text, the
 * Format0 extension and the file itself.
 */
#include "cli/cli_messages.h"

#include <cstdio>
#include <sys/stat.h>

#include "midi/format1_image.h"
#include "midi/midi_file.h"

std::string messageLine(const std::string& file, const std::string& text,
                        const std::string& reason) {
  std::string line = std::string(kProgramName) + ": ";
  if (!file.empty()) line += file + ": ";
  line += text;
  if (!reason.empty()) line += ": " + reason;
  return line;
}

void printMessage(const std::string& file, const std::string& text, const std::string& reason) {
  std::fprintf(stderr, "%s\n", messageLine(file, text, reason).c_str());
}

std::string shownName(const std::string& file) {
  return file == "-" ? "standard input" : file;
}

std::string midiFailureHint(const std::string& path, const Extensions& x,
                            const std::string& message) {
  struct stat st;
  // Tested before the general budget hint because the message is the same: here the file's size is
  // the cause, so raising the budget is not advised.
  if (message == kMidiNoMemoryText && x.on(Ext::Format0) && stat(path.c_str(), &st) == 0 &&
      static_cast<uint64_t>(st.st_size) > kMaxMidiImage) {
    return "--format0 reads files of at most " + std::to_string(kMaxMidiImage >> 20) +
           " MiB whole; --no-format0 streams a format 1 file of any size";
  }
  if (message == kMidiNoMemoryText) {
    uint32_t mi = gridEntryBudget(x) >> 20;
    return "the MIDI reader keeps at most " + std::to_string(mi) + " Mi events; --event-budget N "
           "(EventBudget=N in TOLVAN.INI) raises it to N Mi, up to 1024";
  }
  if (x.on(Ext::Format0) || !needsFormat0(path)) return std::string();
  return "--format0 reads format 0 and RMID files";
}
