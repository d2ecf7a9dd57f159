// Both transports against a real virtual camera: the same identity and registers arrive
// whether the library speaks WinUSB-style control transfers or kernel-driver I/O controls.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "device/device_state.h"
#include "device/lifecycle.h"
#include "talcore.h"
#include "transport/discovery.h"
#include "transport/vendor_requests.h"
#include "vcam_process.h"

namespace {

TEST(TransportOnCamera, IdentityAndRegistersOverBothTransports) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir, {"--serial", "VC-9", "--hw-version", "0x0102"});
  const talcore::DeviceInterfaceEntry kernel = {talcore::kDeviceInterfaceTable[0].interfaceId, 1};
  struct Case {
    const char* name;
    talcore::DeviceInterfaceEntry entry;
    bool winUsb;
  } cases[] = {{"WinUSB", talcore::kDeviceInterfaceTable[0], true},
               {"kernel driver", kernel, false}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    talcore::DeviceState& state = talcore::Device();
    ASSERT_EQ(talcore::OpenDevice(state, &c.entry, 1), OC_SUCCESS);
    EXPECT_EQ(state.UsesWinUsb, c.winUsb);
    EXPECT_EQ(state.VendorId, 0x1209);
    EXPECT_EQ(state.ProductId, 0x0001);
    EXPECT_EQ(std::u16string(state.Manufacturer), u"Halvern");
    EXPECT_EQ(std::u16string(state.Product), u"Orvanta Virtual Camera");
    EXPECT_EQ(std::u16string(state.SerialNumber), u"VC-9");
    EXPECT_EQ(state.HardwareVersion, 0x0102);
    if (c.winUsb) {
      EXPECT_EQ(state.DriverVersion, 0x0100);
    }

    ASSERT_EQ(talcore::WriteRegister(state, talcore::REG_CONTRAST, 0x55), 0);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(talcore::WriteRegisterBlock(state, talcore::REG_TONE_CURVE, table), 0);
    uint16_t distance = 0;
    ASSERT_EQ(talcore::ReadRegister(state, talcore::REG_DISTANCE, &distance), 0);
    EXPECT_NEAR(distance, 300, 30);

    const auto json = camera.State();
    EXPECT_EQ(json["registers"]["0"]["7"], 0x55);
    EXPECT_EQ(json["blocks"]["0"]["13"][0], 255);
    EXPECT_EQ(json["blocks"]["0"]["13"][255], 0);
    talcore::CloseDevice(state);
  }
}

// An I/O control of the kernel-driver transport is one exchange with one deadline too: on a
// link that delivers a byte every 2 s it fails after 5 s rather than when the reply is whole,
// and the camera then counts as lost.
TEST(TransportOnCamera, SlowLinkEndsAnIoControlAtItsDeadline) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera(dir);
  const talcore::DeviceInterfaceEntry kernel = {talcore::kDeviceInterfaceTable[0].interfaceId, 1};
  talcore::DeviceState& state = talcore::Device();
  ASSERT_EQ(talcore::OpenDevice(state, &kernel, 1), OC_SUCCESS);
  camera.Ctl("fault slow on");
  uint16_t distance = 0;
  auto reading = std::async(std::launch::async, [&] {
    return talcore::ReadRegister(state, talcore::REG_DISTANCE, &distance);
  });
  if (reading.wait_for(std::chrono::seconds(8)) != std::future_status::ready) {
    ADD_FAILURE() << "the I/O control still waits after 8 s";
    camera.Ctl("fault slow off");
  }
  EXPECT_EQ(reading.get(), 1);
  camera.Ctl("fault slow off");
  EXPECT_EQ(talcore::ReadRegister(state, talcore::REG_DISTANCE, &distance), 1);
  talcore::CloseDevice(state);
}

}  // namespace
