// OcGetImage: the newest frame of the running stream, in the selected channel's format, in
// the caller's buffer.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

int GetImage(DeviceState& state, uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes);

// The face camera's LED colour for a subject at `distance` from a camera whose working
// distance is `nominal`: red too close, blue too far, green in between.
uint16_t FaceLedColour(int distance, int nominal);

}  // namespace talcore
