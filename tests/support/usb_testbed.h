// Test fixture pieces for the library's USB path: a umockdev testbed, and virtual cameras that
// appear in it as USB devices (see UsbCameraBridge). Needs the umockdev preload library
// (ctest runs these suites under it).
#pragma once

#include <umockdev.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb_camera_bridge.h"
#include "vcam_process.h"

namespace testsupport {

class UsbTestbed {
 public:
  UsbTestbed();
  ~UsbTestbed();
  UsbTestbed(const UsbTestbed&) = delete;
  UsbTestbed& operator=(const UsbTestbed&) = delete;
  UMockdevTestbed* Get() const { return testbed_; }
  std::string RootDir() const;

 private:
  UMockdevTestbed* testbed_;
};

// An orvanta-vcam process and the USB device in front of it. The camera's socket lives in
// `cameraDir`, which the library's virtual-camera search must not see.
struct UsbCamera {
  UsbCamera(const UsbTestbed& testbed, const DeviceDir& cameraDir, int bus,
            std::vector<std::string> args = {},
            std::optional<UsbCameraBridge::Id> id = std::nullopt);
  VcamProcess process;
  UsbCameraBridge usb;
};

}  // namespace testsupport
