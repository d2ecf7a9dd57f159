// Opening and closing the device: the exact order in which OcOpen builds DeviceState and
// OcClose takes it apart again.
#pragma once

#include "device/device_state.h"
#include "transport/discovery.h"

namespace talcore {

// OcOpen over the given interface table (the built-in one for the export).
int OpenDevice(DeviceState& state, const DeviceInterfaceEntry* table, size_t entries);
// OcClose; safe in any state, including the half-built state of a failed open.
void CloseDevice(DeviceState& state);

}  // namespace talcore
