// The shared library's exports against real orvanta-vcam processes, as a user's program
// meets them: finding the camera, sharing it between processes, identity, register writes
// reaching the device, and a camera that goes away.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "api_calls.h"
#include "holder.h"
#include "talcore.h"
#include "vcam_process.h"

extern char** environ;

namespace {

using testsupport::DeviceDir;
using testsupport::Holder;
using testsupport::ReadWide;
using testsupport::ReadWord;
using testsupport::VcamProcess;

class CameraProcessTest : public ::testing::Test {
 protected:
  void TearDown() override { OcClose(); }
  DeviceDir dir;
};

TEST_F(CameraProcessTest, NoCameraMeansNoDevice) {
  EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);
  uint16_t v;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_AGC, &v, 2, nullptr), OC_ERROR);
}

TEST_F(CameraProcessTest, OneHostAtATime) {
  VcamProcess camera(dir);
  {
    Holder other;
    ASSERT_EQ(other.Status(), OC_SUCCESS);
    EXPECT_EQ(OcOpen(), OC_ERR_ACCESS);
    other.LetGo();
  }
  EXPECT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_TRUE(camera.State()["hostHeld"].get<bool>());
}

// Every listed camera is tried in turn: one held elsewhere hides none after it, in this
// process or another, and only when every camera is held is that the answer.
TEST_F(CameraProcessTest, HeldCamerasHideNoFreeOne) {
  VcamProcess first(dir, {"--serial", "FIRST"}, "vcam0");
  VcamProcess second(dir, {"--serial", "SECOND"}, "vcam1");
  Holder holdsFirst;
  ASSERT_EQ(holdsFirst.Status(), OC_SUCCESS);
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"SECOND");
  ASSERT_EQ(OcClose(), OC_SUCCESS);
  {
    Holder holdsSecond;
    ASSERT_EQ(holdsSecond.Status(), OC_SUCCESS);
    EXPECT_EQ(OcOpen(), OC_ERR_ACCESS);
  }
  holdsFirst.LetGo();
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"FIRST");
}

TEST_F(CameraProcessTest, ReopenRightAfterClose) {
  VcamProcess camera(dir);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(OcOpen(), OC_SUCCESS) << i;  // an open while open closes first
  }
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(OcClose(), OC_SUCCESS);
    ASSERT_EQ(OcOpen(), OC_SUCCESS) << i;
  }
}

TEST_F(CameraProcessTest, IdentityAndVersions) {
  VcamProcess camera(dir,
                     {"--serial", "VC-4711", "--hw-version", "0x0101", "--fw-version", "0x0113"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWide(OC_CONTROL_MANUFACTURER_W), u"Halvern");
  EXPECT_EQ(ReadWide(OC_CONTROL_PRODUCT_W), u"Orvanta Virtual Camera");
  EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"VC-4711");
  EXPECT_EQ(ReadWord(OC_CONTROL_VENDOR_ID), 0x1209);
  EXPECT_EQ(ReadWord(OC_CONTROL_PRODUCT_ID), 0x0001);
  EXPECT_EQ(ReadWord(OC_CONTROL_DRIVER_VERSION), 0x0100);
  EXPECT_EQ(ReadWord(OC_CONTROL_HARDWARE_VERSION), 0x0101);
  EXPECT_EQ(ReadWord(OC_CONTROL_FIRMWARE_VERSION), 0x0113);
}

TEST_F(CameraProcessTest, NoSerialNumber) {
  VcamProcess camera(dir, {"--no-serial"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"");
}

TEST_F(CameraProcessTest, WritesReachTheCamera) {
  VcamProcess camera(dir);
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CONTRAST, 77, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_HOST_ACTIVE, 1, 2), OC_SUCCESS);
  const auto state = camera.State();
  EXPECT_EQ(state["registers"]["0"]["7"], 77);
  EXPECT_EQ(state["registers"]["0"]["23"], 1);
  const auto& log = state["log"];
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back()["reg"], 23);
  EXPECT_EQ(log.back()["value"], 1);
}

TEST_F(CameraProcessTest, CameraThatGoesAwayAndComesBack) {
  {
    VcamProcess camera(dir);
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
    EXPECT_EQ(ReadWord(OC_CONTROL_NOMINAL_DISTANCE), 300);
    camera.Kill(SIGKILL);
    uint16_t v;
    EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &v, 2, nullptr), OC_ERROR);
    EXPECT_EQ(OcSetControlValue(OC_CONTROL_CONTRAST, 1, 2), OC_SUCCESS);  // writes go unreported
    EXPECT_EQ(OcClose(), OC_SUCCESS);
    EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);  // the socket left behind is not a camera
  }
  VcamProcess restarted(dir, {"--nominal-distance", "280"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWord(OC_CONTROL_NOMINAL_DISTANCE), 280);
}

// A program may end with the camera open and streaming, and call the library from an atexit
// handler that runs after the library's static objects would be destroyed.
TEST_F(CameraProcessTest, ProgramEndingWithTheCameraStreamingExitsCleanly) {
  VcamProcess camera(dir, {"--link-rate", "unlimited"});
  for (int run = 0; run < 3; ++run) {
    char program[] = ORVANTA_EXIT_WHILE_STREAMING;
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(camera.State()["hostHeld"].get<bool>()) << "closed at exit";
  }
}

TEST_F(CameraProcessTest, UnplugFailsLaterRequests) {
  VcamProcess camera(dir);
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  camera.Ctl("unplug");
  uint16_t v;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &v, 2, nullptr), OC_ERROR);
}

}  // namespace
