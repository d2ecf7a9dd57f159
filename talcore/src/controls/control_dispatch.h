// The control catalogue's entry points: reads and writes of numbered controls on the selected
// channel. The exports have checked that a device is open and that the id is below 256.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

int ReadControl(DeviceState& state, uint32_t id, uint8_t* buffer, uint32_t bufferBytes,
                uint32_t* bytesOut);

// OcSetControlValue: the value by copy, with its declared size.
int WriteControlValue(DeviceState& state, uint32_t id, int32_t value, uint32_t valueBytes);
// OcSetControlPValue: the caller's data block.
int WriteControlBlock(DeviceState& state, uint32_t id, const uint8_t* data, uint32_t dataBytes);

}  // namespace talcore
