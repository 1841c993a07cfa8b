// Writing the patch file that names the instruments written.
#pragma once

#include <string>

#include "core/conv_settings.h"

// Writes the patch table of s (names, XI files, drum channel, drum XI) to the patch file at
// path, all or nothing. False when the file cannot be written.
bool writePatchSet(const std::string& path, const ConvSettings& s);
