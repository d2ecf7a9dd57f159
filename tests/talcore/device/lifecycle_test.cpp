// OcOpen and OcClose through the exports, over the recording provider.
#include <gtest/gtest.h>

#include "device/device_state.h"
#include "fake_device.h"
#include "talcore.h"

namespace {

using testsupport::Op;

// Drives the library from closed to open and back through its exports, while a fake device records
// each provider call and can be told to fail one. The tests compare return codes, the shared state
// behind talcore::Device(), and the recorded calls and handle counts. That state outlives a single
// test, so the fixture closes the library after each one. Tests that count calls clear the record
// after opening, so that only the step under test is seen.
class LifecycleTest : public testsupport::FakeDeviceTest {
 protected:
  void TearDown() override {
    // Has to run before the base teardown, as closing still sends writes to the device. Tests that
    // never opened are fine too: OcClose then succeeds without a single call.
    OcClose();
    FakeDeviceTest::TearDown();
  }
  static uint16_t Read(uint32_t id) {
    // Starts from a value none of the tests expect, so a getter that reports success without
    // storing anything still fails the comparison.
    uint16_t v = 0xFFFF;
    EXPECT_EQ(OcGetControlValue(id, &v, 2, nullptr), OC_SUCCESS) << "control " << id;
    return v;
  }
};

TEST_F(LifecycleTest, CloseWithNothingOpenTouchesNoDevice) {
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(LifecycleTest, DeviceExportsFailWhileClosed) {
  uint8_t buffer[8];
  uint32_t n = 0;
  DualIrisRequest request{};
  EXPECT_EQ(OcGetImage(buffer, sizeof buffer, &n), OC_ERROR);
  EXPECT_EQ(OcGetControlValue(1, buffer, 2, &n), OC_ERROR);
  EXPECT_EQ(OcSetControlValue(1, 0, 2), OC_ERROR);
  EXPECT_EQ(OcSetControlPValue(1, buffer, 2), OC_ERROR);
  EXPECT_EQ(OcDecompressMjpg(buffer, 8, buffer, 8, OC_FORMAT_YUYV), OC_ERROR);
  EXPECT_EQ(OcGetDualIrisImages(&request), OC_ERROR);
  EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(LifecycleTest, OpenFailuresLeaveTheLibraryClosed) {
  fake.present = false;
  EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);
  fake.present = true;
  // Only the first CreateFile call fails, so the device is found but cannot be opened. This
  // separates the access error from the no-device error above.
  fake.FailOn(Op::CreateFile, 1, talcore::platform::kErrorAccessDenied);
  EXPECT_EQ(OcOpen(), OC_ERR_ACCESS);
  EXPECT_FALSE(talcore::Device().IsOpen);
  EXPECT_EQ(talcore::Device().Jpeg, nullptr);
  EXPECT_EQ(talcore::Device().Ring, nullptr);
  uint16_t v;
  EXPECT_EQ(OcGetControlValue(1, &v, 2, nullptr), OC_ERROR);
}

TEST_F(LifecycleTest, OpenReadsVersionsAndSetsDefaults) {
  fake.registers[16] = 0x0101;
  fake.registers[8] = 0x0207;
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  const auto& d = talcore::Device();
  EXPECT_EQ(d.HardwareVersion, 0x0101);
  EXPECT_EQ(d.FirmwareVersion, 0x0207);
  EXPECT_EQ(d.Channels[0].ExposureStep, 91);
  EXPECT_EQ(d.Channels[1].ExposureStep, 60);
  EXPECT_NE(d.Jpeg, nullptr);
  EXPECT_NE(d.EyeFinder, nullptr);
  EXPECT_NE(d.Illum, nullptr);
  EXPECT_NE(d.Ring, nullptr);
  EXPECT_EQ(d.AutoIrLevel, 80);
  EXPECT_EQ(d.IrRegisterShadow, 160);
  // Control reads answer for the selected channel, so each pass selects one before reading its
  // defaults. Both channels must start with the same five values, unlike ExposureStep, which
  // differs between them.
  for (uint16_t channel : {1, 0}) {
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_VIDEO_SOURCE, channel, 2), OC_SUCCESS);
    EXPECT_EQ(Read(OC_CONTROL_AGC), 1);
    EXPECT_EQ(Read(OC_CONTROL_COMPRESSION_QUALITY), 75);
    EXPECT_EQ(Read(OC_CONTROL_FORMAT), 4);
    EXPECT_EQ(Read(OC_CONTROL_RESOLUTION), 1);
    EXPECT_EQ(Read(OC_CONTROL_CAPTURE), 0);
  }
}

TEST_F(LifecycleTest, OpenWhileOpenClosesFirstAndStartsFresh) {
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_VIDEO_SOURCE, 1, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CONTRAST, 9, 2), OC_SUCCESS);
  // Drops the first open's calls, so the single WinUsbFree counted below can only come from the
  // close inside the second OcOpen.
  fake.ClearCalls();
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(talcore::Device().SelectedChannel, 0);
  EXPECT_EQ(Read(OC_CONTROL_CONTRAST), 125);
  // The first open's handles were released before the second bind.
  EXPECT_EQ(fake.OpenDeviceHandles(), 1);
  EXPECT_EQ(fake.OpenUsbHandles(), 1);
  EXPECT_EQ(fake.CallsOf(Op::WinUsbFree).size(), 1u);
}

TEST_F(LifecycleTest, CloseSwitchesTheLightsOffAndReleases) {
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  fake.ClearCalls();
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  std::vector<std::vector<uint8_t>> writes;
  for (const auto& c : fake.CallsOf(Op::WinUsbControlTransfer)) writes.push_back(c.bytes);
  // Each row is one setup packet: request type, request, value, index and length, the 16-bit
  // fields low byte first. The value is 0 in all five, and byte 4 tells them apart. The order is
  // part of the check.
  const std::vector<std::vector<uint8_t>> expected = {
      {0x40, 0x60, 0, 0, 6, 0, 0, 0},   // stream off with the ring
      {0x40, 0x60, 0, 0, 59, 0, 0, 0},  // white illumination
      {0x40, 0x60, 0, 0, 18, 0, 0, 0},  // LED
      {0x40, 0x60, 0, 0, 49, 0, 0, 0},  // infrared
      {0x40, 0x60, 0, 0, 23, 0, 0, 0},  // host inactive
  };
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(fake.OpenDeviceHandles(), 0);
  EXPECT_EQ(fake.OpenUsbHandles(), 0);
  const auto& d = talcore::Device();
  EXPECT_FALSE(d.IsOpen);
  EXPECT_EQ(d.Ring, nullptr);
  EXPECT_EQ(d.EyeFinder, nullptr);
  EXPECT_EQ(d.Illum, nullptr);
  EXPECT_EQ(d.JpegLock, nullptr);
}

TEST_F(LifecycleTest, ControlRangesAndNullPointers) {
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  uint16_t v = 0xFFFF;
  uint32_t out = 0xFFFFFFFF;
  EXPECT_EQ(OcGetControlValue(256, &v, 2, &out), OC_ERR_CONTROL);
  EXPECT_EQ(out, 0xFFFFFFFFu);  // refused before the table: nothing touched
  EXPECT_EQ(OcSetControlValue(256, 1, 2), OC_ERR_CONTROL);
  EXPECT_EQ(OcSetControlPValue(256, &v, 2), OC_ERR_CONTROL);
  // Id 0 is within the accepted range, so the call gets as far as the table. It fails as 256 does,
  // but v is cleared and the size 2 is stored.
  EXPECT_EQ(OcGetControlValue(0, &v, 2, &out), OC_ERR_CONTROL);  // the table's own answer
  EXPECT_EQ(v, 0);
  EXPECT_EQ(out, 2u);
  EXPECT_EQ(OcSetControlValue(0, 1, 2), OC_ERR_CONTROL);

  // With a null buffer the size decides: 0 is reported as too small a buffer, 2 as a plain error.
  // For the text control below, size 0 is a successful query for the bytes needed.
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_AGC, nullptr, 0, nullptr), OC_ERR_BUFFER);
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_AGC, nullptr, 2, nullptr), OC_ERROR);
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_MANUFACTURER_W, nullptr, 0, &out), OC_SUCCESS);
  EXPECT_EQ(out, 2u * 8);  // "Halvern" + terminator
  EXPECT_EQ(OcSetControlPValue(OC_CONTROL_CONTRAST, nullptr, 2), OC_ERROR);
  EXPECT_EQ(OcSetControlPValue(OC_CONTROL_INDIRECT_DATA, nullptr, 4), OC_ERROR);
}

}  // namespace
