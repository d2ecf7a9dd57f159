// Outlines drawn straight into 8-bit grey pictures (bottom-up rows): the liveness check's pupil
// circles in the dual panel and the diagnostic marks in a still strip. Every pixel is clipped
// to the picture, whatever the position or radius; other formats are left alone.
#pragma once

#include <cstdint>

#include "stills/picture.h"

namespace capture {

enum class LineStyle { kSolid, kDotted, kDashed };

// Midpoint circle of `radius` round column cx and memory row `row` (counted from the bottom).
void DrawCircleAtRow(Picture& picture, int32_t cx, int32_t row, int32_t radius, uint8_t level,
                     LineStyle style);

// The same with the centre in top-down picture coordinates.
void DrawCircle(Picture& picture, int32_t cx, int32_t cy, int32_t radius, uint8_t level,
                LineStyle style);

// The outline of the rectangle with corners (left, top) and (right, bottom), top-down.
void DrawRectangle(Picture& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint8_t level, LineStyle style);

// A pupil circle in the dual panel: grey 250 round column cx of the panel's middle row.
void DrawPupilCircle(Picture& panel, int32_t cx, int32_t radius);

}  // namespace capture
