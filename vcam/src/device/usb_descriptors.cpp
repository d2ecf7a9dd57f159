// Descriptor bytes in USB 2.0 chapter 9 layout (little-endian words).
#include "device/usb_descriptors.h"

#include <algorithm>

namespace vcam::device {
namespace {

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Copies at most 255 code units and leaves the rest of the 256-unit field zero, so every
// string ends with a NUL inside its field.
void PutReplyString(uint8_t* field, const std::u16string& text) {
  const size_t units = std::min<size_t>(text.size(), 255);
  for (size_t i = 0; i < units; ++i) PutWord(field + 2 * i, text[i]);
}

}  // namespace

std::optional<std::u16string> AsciiToUtf16(const std::string& text) {
  if (text.size() > kMaxStringUnits) return std::nullopt;
  std::u16string out;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

std::array<uint8_t, kDeviceDescriptorSize> DeviceDescriptor(const Identity& identity) {
  std::array<uint8_t, kDeviceDescriptorSize> d{};
  d[0] = kDeviceDescriptorSize;
  d[1] = 1;                // DEVICE
  PutWord(&d[2], 0x0200);  // USB 2.0
  d[4] = 0;                // class defined per interface
  d[5] = 0;
  d[6] = 0;
  d[7] = 64;  // control endpoint packet size
  PutWord(&d[8], kVendorId);
  PutWord(&d[10], kProductId);
  PutWord(&d[12], identity.deviceVersion);
  d[14] = kStringManufacturer;
  d[15] = kStringProduct;
  d[16] = identity.serial.empty() ? 0 : kStringSerial;
  d[17] = 1;  // one configuration
  return d;
}

std::vector<uint8_t> ConfigurationDescriptor() {
  constexpr uint16_t kTotal = 9 + 9 + 7;
  std::vector<uint8_t> d(kTotal, 0);
  d[0] = 9;
  d[1] = 2;  // CONFIGURATION
  PutWord(&d[2], kTotal);
  d[4] = 1;     // interfaces
  d[5] = 1;     // bConfigurationValue
  d[6] = 0;     // no string
  d[7] = 0x80;  // bus powered
  d[8] = 250;   // 500 mA
  uint8_t* in = &d[9];
  in[0] = 9;
  in[1] = 4;     // INTERFACE
  in[2] = 0;     // interface 0
  in[3] = 0;     // alternate setting 0
  in[4] = 1;     // one endpoint
  in[5] = 0xFF;  // vendor specific
  uint8_t* ep = &d[18];
  ep[0] = 7;
  ep[1] = 5;  // ENDPOINT
  ep[2] = kBulkInEndpoint;
  ep[3] = 0x02;  // bulk
  PutWord(&ep[4], 512);
  ep[6] = 0;
  return d;
}

std::optional<std::vector<uint8_t>> StringDescriptor(const Identity& identity, uint8_t index) {
  const std::u16string* text = nullptr;
  std::u16string languages(1, static_cast<char16_t>(kLanguageEnglishUs));
  switch (index) {
    case 0:
      text = &languages;
      break;
    case kStringManufacturer:
      text = &identity.manufacturer;
      break;
    case kStringProduct:
      text = &identity.product;
      break;
    case kStringSerial:
      if (identity.serial.empty()) return std::nullopt;
      text = &identity.serial;
      break;
    default:
      return std::nullopt;
  }
  const size_t units = std::min(text->size(), kMaxStringUnits);
  std::vector<uint8_t> d(2 + 2 * units);
  d[0] = static_cast<uint8_t>(d.size());
  d[1] = 3;  // STRING
  for (size_t i = 0; i < units; ++i) PutWord(&d[2 + 2 * i], (*text)[i]);
  return d;
}

std::array<uint8_t, kDeviceInfoReplySize> DeviceInfoReply(const Identity& identity) {
  std::array<uint8_t, kDeviceInfoReplySize> r{};
  PutWord(&r[0], kDriverVersion);
  PutWord(&r[2], kVendorId);
  PutReplyString(&r[4], identity.manufacturer);
  PutWord(&r[516], kProductId);
  PutReplyString(&r[518], identity.product);
  PutReplyString(&r[1030], identity.serial);
  return r;
}

}  // namespace vcam::device
