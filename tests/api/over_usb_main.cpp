// The C-API suites once more, over the library's USB path: every camera a test starts is also
// a USB device of a umockdev testbed, and the library looks only for USB devices. What a
// user's program sees over the virtual-camera path it must see over libusb too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "usb_testbed.h"

namespace {

using testsupport::CameraPresence;
using testsupport::UsbCameraBridge;
using testsupport::UsbTestbed;
using testsupport::VcamProcess;

// A camera's USB device. When the camera goes, its device is unplugged but stays with the
// testbed until the end: the library may still hold the node open (a test's OcClose comes
// after its camera is gone), and an unplugged device answers it as a real one would.
class UsbPresence : public CameraPresence {
 public:
  explicit UsbPresence(UsbCameraBridge& usb) : usb_(usb) {}
  ~UsbPresence() override { Unplug(); }
  void Unplug() override {
    if (!unplugged_) usb_.Unplug();
    unplugged_ = true;
  }

 private:
  UsbCameraBridge& usb_;
  bool unplugged_ = false;
};

class CamerasOnUsb : public ::testing::Environment {
 public:
  void SetUp() override {
    testbed_.emplace();
    testsupport::PresentCamerasWith([this](const VcamProcess& camera) {
      const int bus = static_cast<int>(devices_.size()) + 1;
      devices_.push_back(
          std::make_unique<UsbCameraBridge>(testbed_->Get(), camera.SocketPath(), bus));
      return std::make_unique<UsbPresence>(*devices_.back());
    });
  }
  void TearDown() override {
    testsupport::PresentCamerasWith(nullptr);
    devices_.clear();
    testbed_.reset();
  }

 private:
  std::optional<UsbTestbed> testbed_;
  std::vector<std::unique_ptr<UsbCameraBridge>> devices_;
};

}  // namespace

int main(int argc, char** argv) {
  // Set before any thread starts (umockdev's, the bridges'), which may read the environment.
  setenv("TALCORE_TRANSPORT", "usb", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new CamerasOnUsb);
  return RUN_ALL_TESTS();
}
