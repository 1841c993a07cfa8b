// Messages of tolvan-convert on standard error, in the form of the GNU tools:
// "tolvan-convert: FILE: TEXT", with the system's reason after TEXT where there is one.
#pragma once

#include <string>

#include "core/extensions.h"
#include "platform/file_reason.h"

constexpr const char* kProgramName = "tolvan-convert";

// "tolvan-convert: FILE: TEXT[: REASON]" (no FILE part when file is empty), without line break.
std::string messageLine(const std::string& file, const std::string& text,
                        const std::string& reason = "");
// Prints messageLine and a line break on standard error.
void printMessage(const std::string& file, const std::string& text,
                  const std::string& reason = "");

// A file name as messages show it: standard input ("-") as "standard input".
std::string shownName(const std::string& file);

// The hint after the MIDI reader refused the file at the path with the message: the flag that
// reads it when only the Format0 extension does (a format 0 file, an RMID file) and it is off;
// the budget and how to raise it when the reader's budget was spent; else empty.
std::string midiFailureHint(const std::string& path, const Extensions& x,
                            const std::string& message);
