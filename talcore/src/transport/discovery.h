// Finding and binding the camera through its device-interface identifier, and reading the
// device identity (versions, ids, strings) right after binding.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "platform/platform.h"
#include "platform/usb_ids.h"

namespace talcore {

inline constexpr uint32_t kTransportWinUsb = 2;

struct DeviceInterfaceEntry {
  platform::Guid interfaceId;
  uint32_t TransportKind;  // kTransportWinUsb, anything else: kernel driver
};

// The interfaces OcOpen tries, in order.
inline constexpr DeviceInterfaceEntry kDeviceInterfaceTable[] = {
    {platform::kCameraInterfaceId, kTransportWinUsb},
};

// Size of the kernel driver's identity reply.
inline constexpr uint32_t kDeviceInfoReplyBytes = 1542;

// Binds the first present interface of the entry that opens and binds, trying them in the
// order they are listed: 0 (IsOpen set). When none does: 17 if one was held elsewhere or not
// ours, else 1 if one was listed, else 16. Whatever a failed bind opened is released again.
int BindDevice(DeviceState& state, const DeviceInterfaceEntry& entry);

// Fills DriverVersion, VendorId, ProductId and the three strings. 0, or 1 when any read
// failed (the remaining reads still run).
int ReadDeviceIdentity(DeviceState& state);

// Releases the bound transport: WinUSB handle first, then the device handle.
void UnbindDevice(DeviceState& state);

}  // namespace talcore
