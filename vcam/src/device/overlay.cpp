// Lines are drawn on whole YUYV pixel pairs so the chroma of each touched pair is the
// overlay colour, never half a pair.
#include "device/overlay.h"

#include <algorithm>

namespace vcam::device {
namespace {

// Paints the framing guide and the eye boxes straight into the frame. DrawOverlay derives the line
// thickness from the width, and each box becomes four filled bars in FillRect, which does all the
// clipping, so callers may pass boxes that reach outside the frame.
struct Colour {
  uint8_t y, u, v;
};
constexpr Colour kGuide{150, 44, 21};     // green
constexpr Colour kEyeBox{235, 128, 128};  // white

void FillRect(uint8_t* yuyv, int width, int height, int x0, int y0, int x1, int y1, Colour c) {
  // Rounds outwards to even columns, the right edge being exclusive: 101..105 becomes 100..106.
  x0 = std::clamp(x0 & ~1, 0, width);
  x1 = std::clamp((x1 + 1) & ~1, 0, width);
  y0 = std::clamp(y0, 0, height);
  y1 = std::clamp(y1, 0, height);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = yuyv + static_cast<size_t>(y) * width * 2;
    for (int x = x0; x < x1; x += 2) {
      uint8_t* p = row + x * 2;
      p[0] = c.y;
      p[1] = c.u;
      p[2] = c.y;
      p[3] = c.v;
    }
  }
}

void Outline(uint8_t* yuyv, int width, int height, int x0, int y0, int x1, int y1, int t,
             Colour c) {
  FillRect(yuyv, width, height, x0, y0, x1, y0 + t, c);
  FillRect(yuyv, width, height, x0, y1 - t, x1, y1, c);
  FillRect(yuyv, width, height, x0, y0, x0 + t, y1, c);
  FillRect(yuyv, width, height, x1 - t, y0, x1, y1, c);
}

void EyeBox(uint8_t* yuyv, int width, int height, const scene::EyeTruth& eye, int t) {
  if (!eye.visible) return;
  // An iris radius of 20 gives a box reaching 30 pixels each way; the minimum of 4 keeps tiny eyes
  // visible.
  const int r = std::max(4, static_cast<int>(eye.irisRadius * 1.5));
  const int cx = static_cast<int>(eye.x);
  const int cy = static_cast<int>(eye.y);
  Outline(yuyv, width, height, cx - r, cy - r, cx + r, cy + r, t, kEyeBox);
}

}  // namespace

void DrawOverlay(uint8_t* yuyv, int width, int height, const scene::GroundTruth& truth) {
  const int t = std::max(2, width / 320);
  Outline(yuyv, width, height, width / 4, height / 5, width - width / 4, height - height / 5, t,
          kGuide);
  EyeBox(yuyv, width, height, truth.rightEye, t);
  EyeBox(yuyv, width, height, truth.leftEye, t);
}

}  // namespace vcam::device
