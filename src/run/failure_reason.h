// Which file a failed conversion's message concerns and the system's reason for it, so that
// every front end names both.
#pragma once

#include <string>

struct FailureReason {
  std::string message;  // the message itself; a refusal's reason moved to `reason`
  std::string file;     // the file it concerns
  std::string reason;   // the system's reason, or why the file was refused; may be empty
};

// Read on the thread that ran the conversion, right after its failure: midiFile is the file
// read, xmFile the module that was to be written.
FailureReason explainFailure(const std::string& message, const std::string& midiFile,
                             const std::string& xmFile);

// The message in a box: the message, then "FILE: REASON" on a line of its own when there is a
// reason.
std::string boxText(const std::string& message, const std::string& file,
                    const std::string& reason);
