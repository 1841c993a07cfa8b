#include "gui/text_fit.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "gui/resource.h"

namespace gui {

std::string middleShortened(const std::string& text, int width) {
  fl_open_display();
  fl_font(FL_HELVETICA, dialogFontSize());
  auto fits = [width](const std::string& t) { return fl_width(t.c_str()) <= width; };
  if (fits(text)) return text;
  // Drop characters from the middle, a little more from the start than from the end.
  std::size_t head = text.size() / 2, tail = text.size() - head;
  while (head + tail > 0) {
    if (head >= tail && head > 0) --head; else --tail;
    std::string cut = text.substr(0, head) + "..." + text.substr(text.size() - tail);
    if (fits(cut)) return cut;
  }
  return "...";
}

}  // namespace gui
