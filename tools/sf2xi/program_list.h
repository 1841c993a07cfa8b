// The --programs list: numbers and ranges of General MIDI programs.
#pragma once

#include <string>
#include <vector>

// Parses "0-7,24,32-39" (blanks allowed) into sorted distinct programs 0 to 127. False with a
// message for anything else.
bool parseProgramList(const std::string& text, std::vector<int>& programs, std::string& error);

// Text of a sorted key list as ranges: "96-101 110".
std::string keyRanges(const std::vector<int>& keys);
