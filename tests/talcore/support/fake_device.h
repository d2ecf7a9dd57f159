// Fixture: the recording provider installed as the platform, and a DeviceState bound to it on
// either transport.
#pragma once

#include <gtest/gtest.h>

#include "device/device_state.h"
#include "recording_provider.h"

namespace testsupport {

class FakeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { talcore::platform::SetProvider(&fake); }
  void TearDown() override { talcore::platform::SetProvider(nullptr); }

  // A state bound as a bind would leave it, without going through discovery.
  talcore::DeviceState& Bound(bool winUsb) {
    talcore::ResetDeviceState(state);
    state.IsOpen = 1;
    state.DeviceHandle = 100;
    state.UsesWinUsb = winUsb;
    state.WinUsbHandle = winUsb ? 200 : 0;
    return state;
  }

  RecordingProvider fake;
  talcore::DeviceState state{};
};

}  // namespace testsupport
