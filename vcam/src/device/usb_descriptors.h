// The camera's USB identity: device, configuration and string descriptors, and the kernel
// driver's DeviceInfoReply built from the same identity.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vcam::device {

// The open-hardware vendor id; its first product ids are set aside for testing.
inline constexpr uint16_t kVendorId = 0x1209;
inline constexpr uint16_t kProductId = 0x0001;
inline constexpr uint16_t kDriverVersion = 0x0200;
inline constexpr uint16_t kLanguageEnglishUs = 0x0409;
inline constexpr uint8_t kBulkInEndpoint = 0x81;

inline constexpr uint8_t kStringManufacturer = 1;
inline constexpr uint8_t kStringProduct = 2;
inline constexpr uint8_t kStringSerial = 3;

inline constexpr size_t kDeviceDescriptorSize = 18;
inline constexpr size_t kDeviceInfoReplySize = 1542;
inline constexpr size_t kMaxStringUnits = 126;  // a string descriptor's bLength is one byte

struct Identity {
  uint16_t deviceVersion = 0x0102;  // bcdDevice: the hardware version
  std::u16string manufacturer;
  std::u16string product;
  std::u16string serial;  // empty: the device has no serial number string
};

// Printable ASCII to UTF-16; nullopt for other text or text too long for a descriptor.
std::optional<std::u16string> AsciiToUtf16(const std::string& text);

std::array<uint8_t, kDeviceDescriptorSize> DeviceDescriptor(const Identity& identity);

// Configuration, interface and endpoint descriptors as one block.
std::vector<uint8_t> ConfigurationDescriptor();

// String descriptor `index` in `language`; index 0 is the language list. Nullopt when the
// device has no such string.
std::optional<std::vector<uint8_t>> StringDescriptor(const Identity& identity, uint8_t index);

std::array<uint8_t, kDeviceInfoReplySize> DeviceInfoReply(const Identity& identity);

}  // namespace vcam::device
