// Quarter turns of converted pictures: the camera sends a 90- or 270-degree stream transposed
// and the library turns the converted picture back.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Turns state.RotateBuffer into `destination` by state.RotationAngle (90 or 270; any other
// angle writes nothing), with the running stream's window as the turned size and its format
// deciding the pixel size (RGB24, RGB565, RGB8; others write nothing).
void RotateQuarterTurn(const DeviceState& state, uint8_t* destination);

// The same on plain buffers: `source` holds `width` rows of `height` pixels of
// `bytesPerPixel` (1, 2 or 3) bytes; `destination` receives `height` rows of `width` pixels.
// Angle 90 moves source row i, column j to destination row height - 1 - j, column i; angle 270
// to row j, column width - 1 - i.
void RotatePixels(const uint8_t* source, uint8_t* destination, int width, int height,
                  int bytesPerPixel, int angle);

}  // namespace talcore
