// The iris channel's continuous preview: the eye finder, the illumination control and the
// eye marks on every converted frame.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Whether the running stream is the iris preview that gets analysed: iris channel,
// continuous capture, output format 2, 4 or 6.
bool IsIrisPreview(const DeviceState& state);

// Runs on the 8-bit picture `gray` (the stream's window size, bottom-up; the output itself in
// format 6, GrayBuffer otherwise) after the frame went back to the ring: finds the eyes, steps the
// illumination control and, with Overlay 1, marks the eyes in `output`.
void AnalyseIrisPreview(DeviceState& state, const uint8_t* gray, uint8_t* output);

}  // namespace talcore
