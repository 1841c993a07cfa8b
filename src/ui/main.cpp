// The desktop program `tolvan`: runs the application; an escaping exception is shown in a message
// box captioned "Exception" and gives -1. "tolvan FILE" opens with FILE as the MIDI file;
// --version and --help print on standard output and start no window.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "gui/common_dialogs.h"
#include "ui/tolvan_app.h"

namespace {
// Answers the exit status when the arguments ask for no window.
std::optional<int> commandLineOnly(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (first == "--version" || first == "-V") {
    std::printf("tolvan %s\n", TOLVAN_VERSION);
    return 0;
  }
  if (first == "--help" || first == "-h" || argc > 2 || (first.size() > 1 && first[0] == '-')) {
    std::printf("Usage: tolvan [MIDIFILE]\nThe TOLVAN File Converter's window; MIDIFILE is "
                "filled in as the MIDI file to convert.\n");
    return first == "--help" || first == "-h" ? 0 : 2;
  }
  return std::nullopt;
}
}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = commandLineOnly(argc, argv)) return *status;
  try {
    tolvanApp app;
    if (argc > 1) app.openWith(argv[1]);
    return app.Run();
  } catch (const std::exception& e) {
    gui::messageBox(nullptr, e.what(), "Exception");
    return -1;
  }
}
