// The desktop program `tolvan`: runs the application; an escaping exception is shown in a message
// box captioned "Exception" and gives -1.
#include <exception>

#include "gui/common_dialogs.h"
#include "ui/tolvan_app.h"

int main() {
  try {
    tolvanApp app;
    return app.Run();
  } catch (const std::exception& e) {
    gui::messageBox(nullptr, e.what(), "Exception");
    return -1;
  }
}
