/*
 * Builds the dialog from the wait dialog's resource and turns its wait cursor on.
 */
#include "ui/blank_dialog.h"

#include "ui/resources.h"

BlankDialog::BlankDialog(gui::Dialog* parent) : gui::Dialog(ui::kWaitDialog, parent) {
  setWaitCursor(true);
}
