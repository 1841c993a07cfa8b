/*
 * Splits a failed conversion's message into the message, the file concerned and a reason.
 * explainFailure chooses the case by the message's opening words, then takes the file from its
 * arguments or from the recorded conversion error. The reasons draw on state the failure left
 * behind, such as the last write error, so no other conversion or write should come in between.
 */
#include "run/failure_reason.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "core/conv_error.h"
#include "platform/file_reason.h"
#include "platform/safe_file.h"

namespace {
constexpr const char* kCantCreateText = "Can't create the file";
constexpr const char* kCantOpenXiText = "Can't open the instrument file - ";
constexpr const char* kNotAnXi = "The file - ";
constexpr const char* kCantOpenMidi = "Can't open the file";

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Why the module could not be written: a refusal carries its reason in the message
// ("Can't create the file - ...").
void explainCreate(FailureReason& f, const std::string& midiFile) {
  std::error_code ec;
  const std::size_t fixed = std::strlen(kCantCreateText);
  // The fixed text has 21 characters, so after a three-character separator the reason starts at
  // index 24; a message with nothing beyond that goes to the checks below.
  if (f.message.size() > fixed + 3) {
    f.reason = f.message.substr(fixed + 3);
    f.message = kCantCreateText;
  } else if (std::filesystem::equivalent(midiFile, f.file, ec)) {
    f.reason = "it is the MIDI file itself";
  } else if (access(f.file.c_str(), F_OK) == 0 && lastWriteError() == 0) {
    // The file exists and no write error is recorded, so there is no system reason to give.
    f.reason = "it is an input of this conversion";
  } else {
    f.reason = systemReason(lastWriteError());
  }
}
}  // namespace

FailureReason explainFailure(const std::string& message, const std::string& midiFile,
                             const std::string& xmFile) {
  FailureReason f{message, midiFile, ""};
  if (startsWith(message, kCantCreateText)) {
    f.file = xmFile;
    explainCreate(f, midiFile);
  } else if (startsWith(message, kCantOpenXiText) && convErrorFile()[0] != 0) {
    f.file = convErrorFile();
    f.reason = openFailureReason(f.file);
  } else if (startsWith(message, kNotAnXi) && convErrorFile()[0] != 0) {
    f.file = convErrorFile();
    f.reason = "not an XI instrument file, or cut short";
  } else if (message == kCantOpenMidi) {
    f.reason = openFailureReason(midiFile);
  }
  return f;
}

std::string boxText(const std::string& message, const std::string& file,
                    const std::string& reason) {
  if (reason.empty()) return message;
  return message + "\n" + (file.empty() ? reason : file + ": " + reason);
}
