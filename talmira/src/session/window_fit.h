// How big the image area of the main window gets for a picture: at least 280 x 120, and no
// larger than what fits on the screen's available area from where the window stands.
#pragma once

#include <cstdint>

namespace talmira {

struct FitInput {
  int32_t pictureWidth;
  int32_t pictureHeight;
  int32_t windowLeft;       // outer frame's left edge, in the available area's coordinates
  int32_t windowTop;        // outer frame's top edge, likewise
  int32_t overheadWidth;    // outer width minus the image area's width
  int32_t overheadHeight;   // outer height minus the image area's height (frame, menu, status)
  int32_t availableRight;   // one past the available area's last column
  int32_t availableBottom;  // one past its last row
};

struct FitSize {
  int32_t width;
  int32_t height;
};

inline constexpr int32_t kMinImageWidth = 280;
inline constexpr int32_t kMinImageHeight = 120;

FitSize FitImageArea(const FitInput& in);

}  // namespace talmira
