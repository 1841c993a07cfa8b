/*
 * Draws the program icon and the wait picture off screen with FLTK and hands them out as images.
 * The render helper makes a surface current, runs one drawing function on it and takes the image,
 * which programIcon and waitPicture keep in function statics. The wait picture's drawing functions
 * pass their lengths through S, which reads the shared pictureScale, so the scale must be set
 * before the surface is sized or drawn. The icon has a fixed size and ignores the scale.
 */
#include "ui/artwork.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

namespace ui {

namespace {

// Blends two colours: t = 0 gives a, 255 gives b.
Fl_Color blend(uchar r1, uchar g1, uchar b1, uchar r2, uchar g2, uchar b2, int t) {
  // The arithmetic is in int, so a channel may fall as well as rise: from 236 to 200 at t = 128
  // the step is -36 * 128 / 255 = -18, giving 218. Keep t within 0 to 255, or the cast to uchar
  // can wrap.
  auto mix = [t](int a, int b) { return static_cast<uchar>(a + (b - a) * t / 255); };
  return fl_rgb_color(mix(r1, r2), mix(g1, g2), mix(b1, b2));
}

// Lengths of the wait picture at the scale it is drawn for.
double pictureScale = 1.0;
// Adding 0.5 before the cast rounds to the nearest pixel, for lengths of zero or more only: at
// scale 1.5, 9 becomes 14.
int S(int v) { return static_cast<int>(v * pictureScale + 0.5); }

// The head's box starts at x, y and the stem rises from its right side. The stem length arrives
// already scaled, and the colour is the one the caller set.
void note(int x, int y, int stem) {
  fl_pie(x, y, S(9), S(7), 0, 360);
  fl_rectf(x + S(7), y - stem + S(3), S(2), stem);
}

// A sheet of music: a white card with a staff and a few notes.
void drawScore(int x, int y) {
  fl_color(fl_rgb_color(150, 160, 172));
  fl_rectf(x + S(3), y + S(3), S(110), S(118));
  fl_color(FL_WHITE);
  fl_rectf(x, y, S(110), S(118));
  fl_color(fl_rgb_color(120, 128, 140));
  fl_rect(x, y, S(110), S(118));
  for (int staff = 0; staff < 2; ++staff) {
    int top = y + S(22 + staff * 50);
    fl_color(fl_rgb_color(90, 98, 110));
    for (int line = 0; line < 5; ++line) {
      // One-pixel lines are stacked S(1) times, so the staff lines thicken with the scale: two
      // rows each at scale 2.
      for (int t = 0; t < S(1); ++t) fl_xyline(x + S(10), top + S(line * 6) + t, x + S(100));
    }
    fl_color(fl_rgb_color(30, 36, 48));
    const int heads[] = {0, 9, 3, 12, 6, 15};
    for (int i = 0; i < 6; ++i)
      note(x + S(18 + i * 13), top + S(20 - heads[(i + staff * 2) % 6]), S(18));
  }
}

// A tracker pattern: a dark panel of rows of note, instrument and volume columns.
void drawPattern(int x, int y) {
  fl_color(fl_rgb_color(150, 160, 172));
  fl_rectf(x + S(3), y + S(3), S(120), S(118));
  fl_color(fl_rgb_color(28, 38, 52));
  fl_rectf(x, y, S(120), S(118));
  for (int row = 0; row < 14; ++row) {
    int ry = y + S(6 + row * 8);
    if (row % 4 == 0) {
      fl_color(fl_rgb_color(44, 58, 78));
      fl_rectf(x + S(2), ry - S(1), S(116), S(8));
    }
    for (int ch = 0; ch < 3; ++ch) {
      int cx = x + S(6 + ch * 38);
      // A fixed formula scatters the filled cells, so every drawing looks alike: row 0 gives 0, 3
      // and 1, filling the first and third channels.
      bool filled = (row * 7 + ch * 3) % 5 < 2;
      fl_color(filled ? fl_rgb_color(120, 220, 160) : fl_rgb_color(70, 86, 104));
      fl_rectf(cx, ry + S(1), S(filled ? 14 : 10), S(4));
      fl_color(filled ? fl_rgb_color(240, 200, 110) : fl_rgb_color(70, 86, 104));
      fl_rectf(cx + S(17), ry + S(1), S(6), S(4));
      fl_color(filled ? fl_rgb_color(120, 190, 240) : fl_rgb_color(70, 86, 104));
      fl_rectf(cx + S(25), ry + S(1), S(6), S(4));
    }
  }
}

void drawArrow(int x, int y) {
  fl_color(fl_rgb_color(58, 98, 150));
  fl_rectf(x, y + S(12), S(34), S(16));
  fl_polygon(x + S(32), y, x + S(56), y + S(20), x + S(32), y + S(40));
}

// The picture, drawn at pictureScale: its lines, texts and shapes stay sharp at any dpi.
void drawWaitPicture() {
  const int w = S(kWaitPictureWidth), h = S(kWaitPictureHeight);
  for (int y = 0; y < h; ++y) {
    fl_color(blend(236, 240, 244, 200, 210, 222, y * 255 / h));
    fl_xyline(0, y, w - 1);
  }
  fl_color(fl_rgb_color(150, 160, 172));
  fl_rect(0, 0, w, h);
  fl_color(fl_rgb_color(40, 52, 70));
  fl_font(FL_HELVETICA_BOLD, S(17));
  const char* title = "Converting MIDI to XM";
  // The width is measured in the current font, so fl_font has to come before the centring.
  fl_draw(title, (w - static_cast<int>(fl_width(title))) / 2, S(40));
  drawScore(S(34), S(66));
  drawArrow(S(170), S(106));
  drawPattern(S(245), S(66));
  fl_font(FL_HELVETICA, S(12));
  fl_color(fl_rgb_color(70, 80, 96));
  const char* line = "Please wait while the file is read and converted.";
  fl_draw(line, (w - static_cast<int>(fl_width(line))) / 2, S(220));
  const char* hint = "The status bar below shows each stage as it runs.";
  fl_draw(hint, (w - static_cast<int>(fl_width(hint))) / 2, S(240));
}

// A blue tile with a white note and three pattern rows.
void drawIcon() {
  const int s = kIconSize;
  for (int y = 0; y < s; ++y) {
    fl_color(blend(64, 112, 178, 34, 62, 110, y * 255 / s));
    fl_xyline(0, y, s - 1);
  }
  fl_color(fl_rgb_color(20, 36, 66));
  fl_rect(0, 0, s, s);
  fl_color(FL_WHITE);
  fl_pie(6, 30, 13, 10, 0, 360);
  fl_rectf(16, 8, 3, 27);
  fl_polygon(19, 8, 27, 14, 27, 19, 19, 14);
  const Fl_Color bars[] = {fl_rgb_color(120, 220, 160), fl_rgb_color(240, 200, 110),
                           fl_rgb_color(120, 190, 240)};
  for (int i = 0; i < 3; ++i) {
    fl_color(bars[i]);
    fl_rectf(30, 12 + i * 9, 12 - (i % 2) * 4, 5);
  }
}

Fl_RGB_Image* render(int w, int h, void (*draw)()) {
  fl_open_display();
  Fl_Image_Surface surface(w, h);
  surface.set_current();
  draw();
  // The image must be taken before the display is made current again; the caller owns it.
  Fl_RGB_Image* image = surface.image();
  Fl_Display_Device::display_device()->set_current();
  return image;
}

}  // namespace

const Fl_RGB_Image* programIcon() {
  static Fl_RGB_Image* icon = render(kIconSize, kIconSize, drawIcon);
  return icon;
}

const Fl_RGB_Image* waitPicture(double scale) {
  static Fl_RGB_Image* picture = nullptr;
  static double drawnFor = 0;
  if (!picture || drawnFor != scale) {
    // S already reads the scale in the size arguments of render below, so it is set first.
    pictureScale = scale;
    drawnFor = scale;
    picture = render(S(kWaitPictureWidth), S(kWaitPictureHeight), drawWaitPicture);
  }
  return picture;
}

}  // namespace ui
