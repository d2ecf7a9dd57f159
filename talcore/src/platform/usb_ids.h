// Which USB devices are cameras: the vendor/product pairs built into the library, extended by
// $TALCORE_USB_IDS, and the device-interface identifier those devices expose.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace talcore::platform {

// The interface a camera's driver package registers; discovery asks for it by this identifier.
inline constexpr Guid kCameraInterfaceId = {
    0x82BE3EC9, 0x05E3, 0x4C7A, {0x88, 0xFE, 0xB8, 0x18, 0x14, 0xA0, 0xF5, 0xC6}};

struct UsbId {
  uint16_t vendor;
  uint16_t product;
  bool operator==(const UsbId&) const = default;
};

// The open-hardware vendor id's test product, which the virtual camera also reports.
inline constexpr UsbId kCameraUsbIds[] = {{0x1209, 0x0001}};

// "vvvv:pppp[,vvvv:pppp...]", one to four hexadecimal digits each side. An entry of any
// other shape is skipped, so a typo adds nothing rather than something unintended.
std::vector<UsbId> ParseUsbIds(std::string_view text);

// kCameraUsbIds followed by the valid entries of $TALCORE_USB_IDS.
std::vector<UsbId> CameraUsbIds();

bool SameGuid(const Guid& a, const Guid& b);

}  // namespace talcore::platform
