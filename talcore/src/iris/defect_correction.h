// Repair of the sensor's listed defective pixels in raw YUYV frames, in place, before any
// conversion: each defect's 3 x 3 patch is interpolated from pixels four columns and two rows
// away.
#pragma once

#include <cstdint>

#include "device/channel_config.h"

namespace talcore {

// Repairs every defect of the table for channel.SourceWidth that lies far enough inside the
// window (AoiX, AoiY, WindowWidth x WindowHeight) of `frame`, after Mirror and Invert. Returns
// 0, or OC_ERR_NOT_FOUND (6) when the list holds no usable table for the readout width.
//
// The list is walked only within its 2044 words: a table whose header or entries would run
// past the end counts as absent, and so does every table after it. A zoomed readout
// (Zoom > 1) is decimated by the camera, so no listed position is a frame pixel: nothing is
// corrected and the result is 0.
int CorrectDefects(const ChannelConfig& channel, uint8_t* frame);

// Rewrites the three rows dy, dy - 1 and dy + 1 (in that order) of the patch around window
// pixel (dx, dy). Needs 5 <= dx <= WindowWidth - 5 and 4 <= dy <= WindowHeight - 4.
void CorrectPixel(const ChannelConfig& channel, uint8_t* frame, int dx, int dy);

}  // namespace talcore
