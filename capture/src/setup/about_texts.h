// The camera identity lines of the About dialog, made from what start-up read.
#pragma once

#include <string>

#include "setup/camera_setup.h"

namespace capture {

struct AboutTexts {
  std::u16string manufacturer;  // "%04X - %s": vendor id and manufacturer
  std::u16string product;       // "%04X - %s": product id and product
  std::u16string serialNumber;
  std::u16string hardwareVersion;  // "%d.%02d": high byte, low byte
  std::u16string firmwareVersion;
  std::u16string libraryVersion;
};

AboutTexts MakeAboutTexts(const CameraIdentity& identity);

// A version word as the dialog shows it: "%d.%02d" of its high and low byte.
std::u16string VersionText(int32_t word);

}  // namespace capture
