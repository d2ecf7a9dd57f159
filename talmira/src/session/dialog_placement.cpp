// Dialog placement beside the main window.
#include "dialog_placement.h"

#include <algorithm>

namespace talmira {

// Settles the column and the row independently: with an available area from 0 to 1920, a main
// window from 400 to 1700 leaves no room on the right for a 300-wide dialog, so it opens at column
// 100.
ScreenPoint PlaceBeside(const ScreenRect& mainWindow, int32_t width, int32_t height,
                        const ScreenRect& available) {
  int32_t x = mainWindow.right;
  if (mainWindow.right + width >= available.right) {
    const int32_t roomLeft = mainWindow.left - available.left;
    const int32_t roomRight = available.right - mainWindow.right;
    if (roomLeft > width)
      x = mainWindow.left - width;
    else if (roomLeft <= roomRight)
      x = available.right - width;
    else
      x = available.left;
  }
  int32_t y = mainWindow.top;
  if (y + height > available.bottom) y = std::max(available.bottom - height, available.top);
  return {x, y};
}

}  // namespace talmira
