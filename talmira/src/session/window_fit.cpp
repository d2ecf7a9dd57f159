// The main window's fit to a picture.
#include "window_fit.h"

#include <algorithm>

namespace talmira {

// Raises the picture to the minimum size first and cuts it to the screen second, so the screen
// wins: with 100 columns left, a 200-wide picture gets 100, not 280.
FitSize FitImageArea(const FitInput& in) {
  int32_t width = std::max(in.pictureWidth, kMinImageWidth);
  int32_t height = std::max(in.pictureHeight, kMinImageHeight);
  if (in.windowLeft + in.overheadWidth + width > in.availableRight)
    width = in.availableRight - in.windowLeft - in.overheadWidth;
  if (in.windowTop + in.overheadHeight + height > in.availableBottom)
    height = in.availableBottom - in.windowTop - in.overheadHeight;
  return {width, height};
}

}  // namespace talmira
