// Messages of tolvan-convert on standard error, in the form of the GNU tools:
// "tolvan-convert: FILE: TEXT", with the system's reason after TEXT where there is one.
#pragma once

#include <string>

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
