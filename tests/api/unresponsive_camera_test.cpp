// Cameras that stop answering, vanish or belong to someone else, through the exports: every
// wait ends, the close always returns, and a camera that answers again can be opened again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

// Far above the 5 s a control exchange is given, far below forever.
constexpr auto kHangBound = std::chrono::seconds(20);

class UnresponsiveCamera : public ::testing::Test {
 protected:
  void TearDown() override { OcClose(); }

  // Opens the camera and streams 320 x 240 gray pictures until one has arrived.
  void StartGrayStream() {
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, 4, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_RGB8, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_SUCCESS);
    ASSERT_EQ(OcGetImage(picture_.data(), picture_.size(), &bytes_), OC_SUCCESS);
  }

  // A thawed camera lets go of the connection we dropped only when it gets to it: until then
  // it refuses a new host (17), as a caller that retries sees.
  static int32_t OpenOnceItAnswers() {
    int32_t status = OcOpen();
    for (int attempt = 0; attempt < 50 && status == OC_ERR_ACCESS; ++attempt) {
      usleep(100000);
      status = OcOpen();
    }
    return status;
  }

  DeviceDir dir_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(320 * 240);
  uint32_t bytes_ = 0;
};

TEST_F(UnresponsiveCamera, FrozenCameraFailsControlsAndStillCloses) {
  VcamProcess camera(dir_, {"--link-rate", "unlimited"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  camera.Freeze();

  auto start = Clock::now();
  uint16_t distance = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &distance, 2, nullptr), OC_ERROR);
  EXPECT_LT(Clock::now() - start, kHangBound);
  // The device counts as lost: later requests fail at once.
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &distance, 2, nullptr), OC_ERROR);

  start = Clock::now();
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_LT(Clock::now() - start, kHangBound);

  camera.Thaw();
  ASSERT_EQ(OpenOnceItAnswers(), OC_SUCCESS);
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_NOMINAL_DISTANCE, &distance, 2, nullptr), OC_SUCCESS);
  EXPECT_EQ(distance, 300);
}

TEST_F(UnresponsiveCamera, FrozenCameraMidStreamEndsTheWaitAndTheClose) {
  VcamProcess camera(dir_, {"--link-rate", "unlimited"});
  ASSERT_NO_FATAL_FAILURE(StartGrayStream());

  camera.Freeze();
  const auto start = Clock::now();
  // Frames already in the ring may still come; then the wait for a new one ends.
  int32_t status = OC_SUCCESS;
  for (int i = 0; i < 5 && status == OC_SUCCESS; ++i) {
    status = OcGetImage(picture_.data(), picture_.size(), &bytes_);
  }
  EXPECT_EQ(status, OC_ERROR);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_LT(Clock::now() - start, kHangBound * 2);

  camera.Thaw();
  EXPECT_EQ(OpenOnceItAnswers(), OC_SUCCESS);
}

TEST_F(UnresponsiveCamera, UnpluggedStreamFailsAndCloses) {
  VcamProcess camera(dir_, {"--link-rate", "unlimited"});
  ASSERT_NO_FATAL_FAILURE(StartGrayStream());

  camera.Ctl("unplug");
  int32_t status = OC_SUCCESS;
  for (int i = 0; i < 5 && status == OC_SUCCESS; ++i) {
    status = OcGetImage(picture_.data(), picture_.size(), &bytes_);
  }
  EXPECT_EQ(status, OC_ERROR);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);
}

// A camera run by another user: its socket is listed, but it refuses us. That is the case
// the library reports as access denied, not as no camera.
TEST_F(UnresponsiveCamera, AnotherUsersCameraIsAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the camera as another user";
  if (testsupport::CamerasPresentedElsewhere()) {
    GTEST_SKIP() << "over USB a camera is someone else's through its device node's owner; "
                    "usb_camera_tests try that";
  }
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0777), 0);
  VcamProcess camera(dir_, {}, "vcam0",
                     {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  ASSERT_FALSE(camera.SocketPath().empty());
  EXPECT_EQ(OcOpen(), OC_ERR_ACCESS);
  uint16_t v = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &v, 2, nullptr), OC_ERROR);
}

}  // namespace
