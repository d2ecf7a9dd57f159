// Register 49, the infrared composite: level in bits 3..7, LED selection in bits 13..15. Every
// writer compares with DeviceState.IrRegisterShadow and sends only a changed value.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// The composite for the selected channel's settings: the cached level with Agc off, else the
// automatic level, raised for one-sided LED selections.
uint16_t InfraredRegisterValue(const DeviceState& state);

// Sends value to register 49 unless the shadow already holds it.
void SendInfraredRegister(DeviceState& state, uint16_t value);

}  // namespace talcore
