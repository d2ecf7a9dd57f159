// Vendor requests in both transports' byte layouts. The kernel driver takes the same request
// as an 8-byte header {direction, request, value, index} (+ data for block writes).
#include "transport/vendor_requests.h"

#include <cstring>
#include <memory>
#include <new>

namespace talcore {

namespace {

constexpr uint8_t kVendorIn = 0xC0;   // device to host, vendor, device
constexpr uint8_t kVendorOut = 0x40;  // host to device, vendor, device
constexpr uint32_t kHeaderBytes = 8;

platform::Provider& Os() {
  return platform::ActiveProvider();
}

void PutWord(uint8_t* at, uint16_t word) {
  at[0] = static_cast<uint8_t>(word & 0xFF);
  at[1] = static_cast<uint8_t>(word >> 8);
}

// Four little-endian words, with the request code widened to 16 bits. Direction is 1 for a write
// and 0 for a read, not the setup packet's type byte. Writing 16 to register 10 gives 01 00 60 00
// 10 00 0A 00.
void PutHeader(uint8_t* at, uint16_t direction, uint8_t request, uint16_t value,
               DeviceRegister reg) {
  PutWord(at, direction);
  PutWord(at + 2, request);
  PutWord(at + 4, value);
  PutWord(at + 6, reg);
}

// setup.length serves as both the data stage's length and the size of data, so the caller's buffer
// must hold that many bytes. *transferred is written only on success.
int ControlTransfer(DeviceState& state, const platform::SetupPacket& setup, uint8_t* data,
                    uint32_t* transferred) {
  uint32_t count = 0;
  if (!Os().WinUsbControlTransfer(state.WinUsbHandle, setup, data, setup.length, &count)) {
    Os().GetLastError();
    return 1;
  }
  if (transferred) *transferred = count;
  return 0;
}

// Input always starts with the 8-byte header. A write's payload follows it in the same block,
// while a read's data comes back through output.
int KernelRequest(DeviceState& state, const uint8_t* input, uint32_t inputLength, void* output,
                  uint32_t outputLength, uint32_t* transferred) {
  uint32_t count = 0;
  if (!Os().DeviceIoControl(state.DeviceHandle, IOCTL_OC_VENDOR_REQUEST, input, inputLength, output,
                            outputLength, &count)) {
    Os().GetLastError();
    return 1;
  }
  if (transferred) *transferred = count;
  return 0;
}

// A register write with the value in the setup packet and no data stage.
int WriteValue(DeviceState& state, uint8_t request, DeviceRegister reg, uint16_t value,
               uint32_t* transferred) {
  if (state.UsesWinUsb) {
    return ControlTransfer(state, {kVendorOut, request, value, reg, 0}, nullptr, transferred);
  }
  uint8_t header[kHeaderBytes];
  PutHeader(header, 1, request, value, reg);
  return KernelRequest(state, header, kHeaderBytes, nullptr, 0, transferred);
}

// A write with a data stage; the kernel path needs header and data in one allocated block.
int WriteData(DeviceState& state, uint8_t request, DeviceRegister reg, const uint8_t* data,
              uint32_t length, uint32_t* transferred) {
  if (state.UsesWinUsb) {
    // The setup packet's length field has 16 bits: 65536 would be cut to 0 by the cast below, so
    // longer transfers are refused before anything is sent.
    if (length > 0xFFFF) return 1;
    return ControlTransfer(state, {kVendorOut, request, 0, reg, static_cast<uint16_t>(length)},
                           const_cast<uint8_t*>(data), transferred);
  }
  // The non-throwing allocation turns lack of memory into the same return of 1 as a failed
  // request.
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kHeaderBytes + length]);
  if (!input) return 1;
  PutHeader(input.get(), 1, request, 0, reg);
  // With length 0 data may be null, which memcpy does not allow even for zero bytes.
  if (length) std::memcpy(input.get() + kHeaderBytes, data, length);
  return KernelRequest(state, input.get(), kHeaderBytes + length, nullptr, 0, transferred);
}

int ReadData(DeviceState& state, uint8_t request, DeviceRegister reg, uint8_t* data,
             uint32_t length, uint32_t* transferred) {
  if (state.UsesWinUsb) {
    if (length > 0xFFFF) return 1;
    return ControlTransfer(state, {kVendorIn, request, 0, reg, static_cast<uint16_t>(length)}, data,
                           transferred);
  }
  // Unlike WriteData, no joined block is needed: the header alone is the input and the driver
  // fills data directly.
  uint8_t header[kHeaderBytes];
  PutHeader(header, 0, request, 0, reg);
  return KernelRequest(state, header, kHeaderBytes, data, length, transferred);
}

}  // namespace

int ReadRegister(DeviceState& state, DeviceRegister reg, uint16_t* value) {
  uint8_t cell[2];
  // The old value is loaded first, so a byte the transfer does not deliver keeps what it held. The
  // caller must therefore initialise *value before the call.
  PutWord(cell, *value);
  if (ReadData(state, REQ_REGISTER_READ, reg, cell, 2, nullptr) != 0) return 1;
  *value = static_cast<uint16_t>(cell[0] | (cell[1] << 8));
  return 0;
}

int WriteRegister(DeviceState& state, DeviceRegister reg, uint16_t value) {
  return WriteValue(state, REQ_REGISTER_WRITE, reg, value, nullptr);
}

// No length is passed, so block must point to at least kTableBlockBytes readable bytes.
int WriteRegisterBlock(DeviceState& state, DeviceRegister reg, const uint8_t* block) {
  return WriteData(state, REQ_REGISTER_WRITE, reg, block, kTableBlockBytes, nullptr);
}

int VendorTransfer(DeviceState& state, int direction, uint8_t request, DeviceRegister reg,
                   uint8_t* data, uint32_t length, uint32_t* transferred) {
  // Any direction other than 0 is handled as a write.
  if (direction == 0) return ReadData(state, request, reg, data, length, transferred);
  if (length <= 2) {
    // The bytes are joined low first and missing ones count as 0: {0x34, 0x12} sends 0x1234,
    // {0x34} sends 0x0034, and length 0 sends 0 without touching data.
    const uint16_t value =
        static_cast<uint16_t>((length > 0 ? data[0] : 0) | (length > 1 ? data[1] << 8 : 0));
    return WriteValue(state, request, reg, value, transferred);
  }
  return WriteData(state, request, reg, data, length, transferred);
}

// Here transferred must not be null, unlike in VendorTransfer, and it keeps its old value when the
// read fails.
int ReadImagePipe(DeviceState& state, uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                  uint32_t* transferred) {
  uint32_t count = 0;
  const bool ok =
      state.UsesWinUsb
          ? Os().WinUsbReadPipe(state.WinUsbHandle, kImagePipe, buffer, length, timeoutMs, &count)
          : Os().ReadFile(state.DeviceHandle, buffer, length, timeoutMs, &count);
  if (!ok) {
    // Only the not-connected error is told apart; every other failed read, whatever its cause,
    // returns 1. The code is fetched straight after the read, before another call can overwrite
    // it.
    return Os().GetLastError() == platform::kErrorDeviceNotConnected ? kReadDeviceGone : 1;
  }
  *transferred = count;
  return 0;
}

}  // namespace talcore
