// Our own pictures, drawn in code: the program's icon and the wait picture (399 x 281) that the
// wait dialog shows during a conversion.
#pragma once

class Fl_RGB_Image;

namespace ui {

constexpr int kWaitPictureWidth = 399;
constexpr int kWaitPictureHeight = 281;
constexpr int kIconSize = 48;

// Both are drawn on first use (a display must be open) and live for the whole run. The wait
// picture is drawn for the given scale of the desktop, so that it is as sharp at 192 dpi.
const Fl_RGB_Image* programIcon();
const Fl_RGB_Image* waitPicture(double scale = 1.0);

}  // namespace ui
