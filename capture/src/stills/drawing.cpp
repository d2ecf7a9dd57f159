// Circles and rectangles plotted pixel by pixel, each pixel checked against the picture.
#include "stills/drawing.h"

#include <algorithm>

namespace capture {

namespace {

// Draws circle and rectangle outlines into 8-bit pictures. The walks start only when Drawable
// finds that the buffer matches the stated size; Inked then decides by step number whether a point
// is drawn, and Plot drops points outside the picture. Top-down rows are flipped to the bottom-up
// memory order before they reach Plot.
constexpr int32_t kPanelCentreRow = 243;
constexpr uint8_t kPupilCircleLevel = 250;
constexpr int32_t kDashOn = 6, kDashPeriod = 8;

// Callers count steps from 0. A dashed line inks steps 0 to 5 of each 8 and leaves 6 and 7 blank.
bool Inked(LineStyle style, int64_t step) {
  switch (style) {
    case LineStyle::kDotted:
      return step % 2 == 0;
    case LineStyle::kDashed:
      return step % kDashPeriod < kDashOn;
    case LineStyle::kSolid:
      break;
  }
  return true;
}

// x and row in memory terms (row 0 at the bottom).
void Plot(Picture& picture, int64_t x, int64_t row, uint8_t level) {
  if (x < 0 || row < 0 || x >= picture.width || row >= picture.height) return;
  picture.bits[static_cast<size_t>(row) * picture.width + static_cast<size_t>(x)] = level;
}

// Plot checks a point against width and height only, so a buffer of any other length has to be
// turned away here.
bool Drawable(const Picture& picture) {
  return picture.BitCount() == 8 &&
         picture.bits.size() == static_cast<size_t>(picture.width) * picture.height;
}

}  // namespace

void DrawCircleAtRow(Picture& picture, int32_t cx, int32_t row, int32_t radius, uint8_t level,
                     LineStyle style) {
  // A radius of 0 is accepted and plots the centre alone.
  if (!Drawable(picture) || radius < 0) return;
  // No pupil or iris comes near this size; walking a circle that large would only cost time.
  if (radius > 2 * (static_cast<int64_t>(picture.width) + picture.height)) return;
  // Walks one eighth of the circle, from the horizontal axis to the diagonal. err equals x*x - x +
  // y*y - radius*radius, the midpoint test between x and x - 1; once it is above 0, x moves
  // inwards. Radius 3 gives (3,0), (3,1) and (2,2).
  int64_t x = radius, y = 0, err = -static_cast<int64_t>(radius);
  for (int64_t step = 0; x >= y; ++step) {
    if (Inked(style, step)) {
      // Mirrors the point into the eight octants. The sums are 64-bit, so a centre far outside the
      // picture cannot overflow them.
      const int64_t px[8] = {cx + x, cx - x, cx + x, cx - x, cx + y, cx - y, cx + y, cx - y};
      const int64_t py[8] = {row + y, row + y, row - y, row - y,
                             row + x, row + x, row - x, row - x};
      for (int i = 0; i < 8; ++i) Plot(picture, px[i], py[i], level);
    }
    err += 2 * y + 1;
    if (err > 0) {
      --x;
      err -= 2 * x;
    }
    ++y;
  }
}

void DrawCircle(Picture& picture, int32_t cx, int32_t cy, int32_t radius, uint8_t level,
                LineStyle style) {
  // In a picture 480 rows high, cy 0 becomes memory row 479.
  DrawCircleAtRow(picture, cx, picture.height - 1 - cy, radius, level, style);
}

void DrawRectangle(Picture& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint8_t level, LineStyle style) {
  if (!Drawable(picture)) return;
  // Clip the walk to the picture, keeping the pattern's phase from the corner.
  const int64_t x0 = std::min(left, right), x1 = std::max(left, right);
  const int64_t y0 = std::min(top, bottom), y1 = std::max(top, bottom);
  const int64_t lastRow = picture.height - 1;
  const int64_t xFrom = std::max<int64_t>(x0, 0), xTo = std::min<int64_t>(x1, picture.width - 1);
  const int64_t yFrom = std::max<int64_t>(y0, 0), yTo = std::min<int64_t>(y1, lastRow);
  for (int64_t x = xFrom; x <= xTo; ++x) {
    // The step counts from the unclipped corner: with x0 at -3, column 0 is step 3.
    if (!Inked(style, x - x0)) continue;
    Plot(picture, x, lastRow - y0, level);
    Plot(picture, x, lastRow - y1, level);
  }
  for (int64_t y = yFrom; y <= yTo; ++y) {
    if (!Inked(style, y - y0)) continue;
    Plot(picture, x0, lastRow - y, level);
    Plot(picture, x1, lastRow - y, level);
  }
}

// The centre row already counts from the bottom, so this bypasses the flip in DrawCircle.
void DrawPupilCircle(Picture& panel, int32_t cx, int32_t radius) {
  DrawCircleAtRow(panel, cx, kPanelCentreRow, radius, kPupilCircleLevel, LineStyle::kSolid);
}

}  // namespace capture
