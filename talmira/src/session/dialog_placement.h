// Where a settings dialog opens: beside the main window, on the screen's available area.
#pragma once

#include <cstdint>

namespace talmira {

// A rectangle by its edges; right and bottom are one past the last column and row.
struct ScreenRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct ScreenPoint {
  int32_t x;
  int32_t y;
};

// The top-left corner for a dialog of `width` x `height` next to the main window's outer
// rectangle: right of it when it fits, else left of it when there is room, else against the
// screen edge on the side with more room; at the main window's top, raised until the dialog's
// bottom stays on the available area but never above it. The dialog keeps its size.
ScreenPoint PlaceBeside(const ScreenRect& mainWindow, int32_t width, int32_t height,
                        const ScreenRect& available);

}  // namespace talmira
