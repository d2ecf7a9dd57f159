/*
 * Ties a umockdev testbed's lifetime to an object and puts a USB device in front of a virtual
 * camera. The camera process is constructed before the bridge, which reads descriptors over the
 * camera's socket in its own constructor.
 */
#include "usb_testbed.h"

#include <gtest/gtest.h>

namespace testsupport {

UsbTestbed::UsbTestbed() : testbed_(umockdev_testbed_new()) {
  EXPECT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
}

UsbTestbed::~UsbTestbed() {
  g_object_unref(testbed_);
}

std::string UsbTestbed::RootDir() const {
  gchar* dir = umockdev_testbed_get_root_dir(testbed_);
  std::string path = dir;
  g_free(dir);
  return path;
}

UsbCamera::UsbCamera(const UsbTestbed& testbed, const DeviceDir& cameraDir, int bus,
                     std::vector<std::string> args, std::optional<UsbCameraBridge::Id> id)
    : process(cameraDir, std::move(args), "usb" + std::to_string(bus)),
      usb(testbed.Get(), process.SocketPath(), bus, id) {}

}  // namespace testsupport
