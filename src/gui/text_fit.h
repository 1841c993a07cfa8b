// Texts cut to fit a width in pixels.
#pragma once

#include <string>

namespace gui {

// The text as it fits `width` pixels in the dialog font: whole when it fits, else its start and
// its end with "..." between them, so that a path keeps its file name in sight.
std::string middleShortened(const std::string& text, int width);

}  // namespace gui
