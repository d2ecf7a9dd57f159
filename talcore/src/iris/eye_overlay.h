// Eye marks on the iris preview: a grey cross on each found eye and a circle around its iris
// whose colour (or, on 8-bit pictures, dash pattern) shows the distance zone.
#pragma once

#include <cstdint>

#include "talcore.h"

namespace talcore {

// Marks `eye` on a bottom-up picture of width x height pixels in format 2, 4 or 6 (other
// formats are left alone). Nothing is drawn for an eye not found, nor for one whose circle of
// 1.25 iris radii would touch or cross the picture's edge.
void DrawEyeOverlay(uint8_t* picture, int32_t width, int32_t height, const EyeResult& eye,
                    int32_t format, int32_t zone);

// Midpoint circles around (cx, cy), top-down; points outside the picture are skipped.
// 8-bit: always black, dashed when asked.
void DrawCircle8(uint8_t* picture, int32_t width, int32_t height, int32_t cx, int32_t cy,
                 int32_t radius, bool dashed);
// 16-bit: the given 5-6-5 word, little-endian.
void DrawCircle16(uint8_t* picture, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  int32_t radius, uint16_t colour);
// 24-bit: the given red, green, blue, stored blue first.
void DrawCircle24(uint8_t* picture, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  int32_t radius, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace talcore
