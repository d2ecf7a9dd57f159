// Eye marks drawn into the caller's preview picture after conversion.
#include "iris/eye_overlay.h"

#include <cstring>

#include "iris/illum_control.h"

namespace talcore {

namespace {

constexpr uint8_t kCrossGrey = 192;
// The same grey as kCrossGrey in 5-6-5 form: red 24 x 8, green 48 x 4 and blue 24 x 8 are each
// 192.
constexpr uint16_t kCross565 = 0xC618;
constexpr uint8_t kCircleGrey = 0;

// word565 is written as it stands and is not computed from the three bytes, so a changed colour
// has to be changed in both forms.
struct ZoneColour {
  uint8_t red, green, blue;
  uint16_t word565;
};
// Indexed by zone. The near colour's 5-6-5 word is 0xF100, a red with a trace of green.
constexpr ZoneColour kZoneColours[] = {
    {255, 0, 0, 0xF100},  // ZONE_NEAR
    {0, 255, 0, 0x07E0},  // ZONE_FOCUS
    {0, 0, 255, 0x001F},  // ZONE_FAR
};

// Writes one pixel of `bytes` bytes at top-down (x, y) when it lies inside the picture.
class Plotter {
 public:
  // Keeps only the pointer to `value`, so the caller's bytes must outlive the plotter.
  Plotter(uint8_t* picture, int32_t width, int32_t height, int bytes, const uint8_t* value)
      : picture_(picture), width_(width), height_(height), bytes_(bytes), value_(value) {}

  void operator()(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Rows lie bottom-up without padding: in a 320 x 240 picture of 3 bytes a pixel, (10, 0) is at
    // (239 x 320 + 10) x 3 = 229470.
    const ptrdiff_t offset = (static_cast<ptrdiff_t>(height_ - 1 - y) * width_ + x) * bytes_;
    std::memcpy(picture_ + offset, value_, static_cast<size_t>(bytes_));
  }

 private:
  uint8_t* picture_;
  int32_t width_, height_;
  int bytes_;
  const uint8_t* value_;
};

// The midpoint circle; with `dashed`, the eight points of a step are plotted only while the
// pen is on, and the pen toggles every radius / 8 steps (every step below radius 8).
void MidpointCircle(const Plotter& plot, int32_t cx, int32_t cy, int32_t radius, bool dashed) {
  // Before each step err equals x² - x + y² - radius². Radius 8 gives (8,0), (8,1), (8,2), (7,3),
  // (7,4), (6,5), and the loop ends once y passes x; the eight plots mirror this one octave.
  int32_t x = radius, y = 0, err = -radius;
  bool pen = true;
  int32_t countdown = radius / 8;
  while (x >= y) {
    if (pen) {
      plot(cx + x, cy + y);
      plot(cx - x, cy + y);
      plot(cx + x, cy - y);
      plot(cx - x, cy - y);
      plot(cx + y, cy + x);
      plot(cx - y, cy + x);
      plot(cx + y, cy - x);
      plot(cx - y, cy - x);
    }
    err += 2 * y + 1;
    // A positive err means that the point halfway between x and x - 1 lies outside the circle, so
    // x steps inwards. It is decremented first because the correction uses the new x.
    if (err > 0) {
      --x;
      err -= 2 * x;
    }
    ++y;
    // Radius 40 draws five steps, then skips five. Below radius 16 the reload is 0 or 1, and the
    // pen toggles after each step.
    if (dashed && --countdown <= 0) {
      countdown = radius / 8;
      pen = !pen;
    }
  }
}

void DrawCross(const Plotter& plot, int32_t cx, int32_t cy, int32_t r) {
  // k stops at r - 1, so the right and lower arms end one pixel short of a circle of radius r.
  for (int32_t k = -r; k < r; ++k) {
    plot(cx + k, cy);
    plot(cx, cy + k);
  }
}

}  // namespace

void DrawCircle8(uint8_t* picture, int32_t width, int32_t height, int32_t cx, int32_t cy,
                 int32_t radius, bool dashed) {
  const uint8_t value = kCircleGrey;
  MidpointCircle(Plotter(picture, width, height, 1, &value), cx, cy, radius, dashed);
}

void DrawCircle16(uint8_t* picture, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  int32_t radius, uint16_t colour) {
  const uint8_t value[2] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8)};
  MidpointCircle(Plotter(picture, width, height, 2, value), cx, cy, radius, false);
}

void DrawCircle24(uint8_t* picture, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  int32_t radius, uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t value[3] = {blue, green, red};
  MidpointCircle(Plotter(picture, width, height, 3, value), cx, cy, radius, false);
}

void DrawEyeOverlay(uint8_t* picture, int32_t width, int32_t height, const EyeResult& eye,
                    int32_t format, int32_t zone) {
  if (eye.NotFound) return;
  // Integer arithmetic rounds down: an iris radius of 50 gives 62, and the centre must then lie in
  // columns 63 to width - 63.
  const int32_t r = eye.IrisRadius * 5 / 4;
  const int32_t cx = eye.CropX + eye.IrisX, cy = eye.CropY + eye.IrisY;
  if (!(cx > r && cy > r && cx + r < width && cy + r < height)) return;
  // Must come before the lookup, since zone indexes kZoneColours directly.
  if (zone < ZONE_NEAR || zone > ZONE_FAR) return;
  const ZoneColour& colour = kZoneColours[zone];

  switch (format) {
    case OC_FORMAT_RGB24: {
      const uint8_t grey[3] = {kCrossGrey, kCrossGrey, kCrossGrey};
      // The cross goes first so that the circle stays on top where the arms reach it.
      DrawCross(Plotter(picture, width, height, 3, grey), cx, cy, r);
      DrawCircle24(picture, width, height, cx, cy, r, colour.red, colour.green, colour.blue);
      break;
    }
    case OC_FORMAT_RGB565: {
      const uint8_t grey[2] = {kCross565 & 0xFF, kCross565 >> 8};
      DrawCross(Plotter(picture, width, height, 2, grey), cx, cy, r);
      DrawCircle16(picture, width, height, cx, cy, r, colour.word565);
      break;
    }
    case OC_FORMAT_RGB8: {
      const uint8_t grey = kCrossGrey;
      DrawCross(Plotter(picture, width, height, 1, &grey), cx, cy, r);
      // Without colour only focus stands out, by its dashes; near and far both get a solid circle.
      DrawCircle8(picture, width, height, cx, cy, r, zone == ZONE_FOCUS);
      break;
    }
  }
}

}  // namespace talcore
