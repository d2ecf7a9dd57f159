// Selecting a camera channel: the device-wide part of control VideoSource.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Makes channel `index` (0 iris, 1 face) the selected one and tells the camera. Returns the
// status of the operation.
int SelectChannel(DeviceState& state, uint16_t index);

}  // namespace talcore
