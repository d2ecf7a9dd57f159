// The four vendor-request operations that read and write camera registers, on whichever
// transport DeviceState has bound (WinUSB control transfers or kernel-driver I/O controls),
// and the blocking image-pipe read. Each returns 0 on success and 1 on failure.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "transport/registers.h"

namespace talcore {

inline constexpr uint32_t kTableBlockBytes = 256;

// On failure *value keeps what it held (callers that must not act on stale data clear it).
int ReadRegister(DeviceState& state, DeviceRegister reg, uint16_t* value);
int WriteRegister(DeviceState& state, DeviceRegister reg, uint16_t value);
// Sends a 256-byte table (tone curve, quantisation tables).
int WriteRegisterBlock(DeviceState& state, DeviceRegister reg, const uint8_t* block);
// General block move: direction 0 reads `length` bytes into data, 1 writes them. A write of
// at most 2 bytes travels in the setup packet's value field. transferred may be null.
int VendorTransfer(DeviceState& state, int direction, uint8_t request, DeviceRegister reg,
                   uint8_t* data, uint32_t length, uint32_t* transferred);
// One blocking transfer from the image pipe into buffer (reader thread or single mode),
// waiting at most timeoutMs for it (0: until it comes or the reads are cancelled). 0, 1, or
// kReadDeviceGone when the transport reports the device unplugged.
inline constexpr int kReadDeviceGone = 2;
int ReadImagePipe(DeviceState& state, uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                  uint32_t* transferred);

}  // namespace talcore
