// The device end of the USB control pipe: decodes setup packets (standard requests and the
// vendor register requests) and the kernel driver's I/O controls that carry the same
// requests, and answers them or stalls the way the firmware would.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/register_bus.h"
#include "device/usb_descriptors.h"

namespace vcam::device {

inline constexpr uint8_t REQ_REGISTER_WRITE = 0x60;
inline constexpr uint8_t REQ_REGISTER_READ = 0x61;
inline constexpr uint32_t IOCTL_OC_VENDOR_REQUEST = 0x22E000;
inline constexpr uint32_t IOCTL_OC_DEVICE_INFO = 0x22E004;

// The longest block read the firmware serves: one control transfer's worth.
inline constexpr size_t kMaxControlRead = 0xFFFF;

struct SetupPacket {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
};

SetupPacket ParseSetupPacket(std::span<const uint8_t, 8> bytes);

class UsbDevice {
 public:
  UsbDevice(Identity identity, RegisterBus& bus);

  // A control transfer with its OUT data stage (empty for IN transfers). On success `in`
  // holds the IN data stage (at most setup.length bytes); false is a stall.
  bool Control(const SetupPacket& setup, std::span<const uint8_t> outData,
               std::vector<uint8_t>& in);

  // An I/O control of the kernel driver. On success `out` holds at most `capacity` bytes.
  bool Ioctl(uint32_t code, std::span<const uint8_t> input, uint32_t capacity,
             std::vector<uint8_t>& out);

  const Identity& GetIdentity() const { return identity_; }

 private:
  bool Standard(const SetupPacket& setup, std::vector<uint8_t>& in);
  bool GetDescriptor(const SetupPacket& setup, std::vector<uint8_t>& in);
  bool VendorRead(uint16_t reg, size_t length, std::vector<uint8_t>& in);
  bool VendorWrite(uint16_t reg, uint16_t value, std::span<const uint8_t> data);

  Identity identity_;
  RegisterBus& bus_;
};

}  // namespace vcam::device
