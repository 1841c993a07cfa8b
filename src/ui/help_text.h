// Our own help text, built into the program: the main window (context 10000) and the conversion
// report (context 10001).
#pragma once

#include "gui/common_dialogs.h"

namespace ui {

constexpr int kHelpMainWindow = 10000;
constexpr int kHelpReport = 10001;

const gui::HelpBook& helpBook();

}  // namespace ui
