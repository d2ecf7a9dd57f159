// What a host gets for the geometry it programs: frame sizes for the viewer's modes, zoom
// and transposed windows, the camera's clamping, reads shorter than a frame, and where the
// eyes land (ground truth) under mirror, flip, window offset and zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;
using vcamtest::Window;

// Every test runs against its own camera process with an unlimited link rate. Truth programs a
// window, takes one still and reads the ground truth from the state, and the tests compare those
// positions with the ones calculated from the geometry.
class FrameGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    vcam.Ctl("subject spoof on");  // a printed face: no eye jitter between frames
  }
  // One still of the window; returns the iris ground truth of that frame.
  nlohmann::json Truth(const Window& w) {
    EXPECT_TRUE(host.Program(w));
    // The still must be taken before the state is read, because the ground truth belongs to the
    // frame just sent.
    const auto frame = host.Still(w.windowWidth * w.windowHeight * 2);
    EXPECT_EQ(frame.size(), size_t{w.windowWidth} * w.windowHeight * 2);
    return vcam.State()["groundTruth"];
  }

  DeviceDir dir;
  VcamProcess vcam{dir, {"--link-rate", "unlimited"}};
  Host host;
};

TEST_F(FrameGeometryTest, FrameSizeIsTheWindowAsProgrammedOrAsTheSensorAllows) {
  // The last three rows show the clamping: a 700x500 window shrinks to its 640x480 source, a width
  // of 641 drops to the even 640, and a source larger than the face sensor yields 1600x1200.
  struct Case {
    const char* what;
    uint16_t channel;
    Window window;
    size_t width, height;
  } cases[] = {
      {"full sensor", 0, {2560, 1920, 2560, 1920}, 2560, 1920},
      {"strip", 0, {2560, 1920, 2560, 720, 0, 600}, 2560, 720},
      {"binned", 0, {640, 480, 640, 480}, 640, 480},
      {"binned strip", 0, {640, 480, 640, 180, 0, 150}, 640, 180},
      {"zoom 2", 0, {1280, 960, 640, 480, 320, 240}, 640, 480},
      {"transposed for 90 degrees", 0, {960, 1280, 480, 640, 240, 320}, 480, 640},
      {"face camera", 1, {1600, 1200, 1600, 1200}, 1600, 1200},
      {"window wider than source", 0, {640, 480, 700, 500}, 640, 480},
      {"odd width", 0, {641, 480, 641, 480}, 640, 480},
      {"source beyond the sensor", 1, {3200, 2400, 1600, 1200, 0, 0}, 1600, 1200},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host.control.WriteRegister(38, c.channel));
    ASSERT_TRUE(host.Program(c.window));
    const size_t expected = c.width * c.height * 2;
    // Asking for 4096 bytes more than expected lets an oversized frame show up instead of being
    // cut to the right length.
    EXPECT_EQ(host.Still(static_cast<uint32_t>(expected + 4096)).size(), expected) << c.what;
  }
}

TEST_F(FrameGeometryTest, ReadShorterThanTheFrameGetsItsLengthAndTheNextReadANewFrame) {
  ASSERT_TRUE(host.Program(Window{640, 480, 640, 480}));
  EXPECT_EQ(host.Still(1000).size(), 1000u);
  EXPECT_EQ(host.Still(640 * 480 * 2).size(), 640u * 480 * 2);
  // The short read counts as a whole frame; its unread remainder is not delivered to the second
  // read.
  EXPECT_EQ(vcam.State()["framesSent"], 2);
}

TEST_F(FrameGeometryTest, StripShowsBothEyesWithTheRightEyeOnTheLeft) {
  const nlohmann::json truth = Truth({2560, 1920, 2560, 720, 0, 600});
  ASSERT_TRUE(truth["rightEye"]["visible"]);
  ASSERT_TRUE(truth["leftEye"]["visible"]);
  EXPECT_LT(truth["rightEye"]["x"], 1280);
  EXPECT_GT(truth["leftEye"]["x"], 1280);
  const double irisRadius = truth["rightEye"]["irisRadius"];
  // The expected radius is 2560 / 20 = 128 pixels, and the 35 % tolerance allows roughly 83 to
  // 173.
  EXPECT_NEAR(irisRadius, 2560 / 20.0, 2560 / 20.0 * 0.35);
}

TEST_F(FrameGeometryTest, MirrorFlipOffsetAndZoomMoveTheEyes) {
  const Window plain{640, 480, 640, 480};
  const nlohmann::json base = Truth(plain);
  ASSERT_TRUE(base["rightEye"]["visible"]);
  const double x = base["rightEye"]["x"], y = base["rightEye"]["y"];

  Window mirrored = plain;
  mirrored.mirror = true;
  const nlohmann::json m = Truth(mirrored);
  // Column 0 maps to column 639, so an eye at x = 200 moves to 439.
  EXPECT_NEAR(m["rightEye"]["x"].get<double>(), 639 - x, 1.5) << "the right eye moves right";
  EXPECT_NEAR(m["rightEye"]["y"].get<double>(), y, 1.5);

  Window flipped = plain;
  flipped.flip = true;
  EXPECT_NEAR(Truth(flipped)["rightEye"]["y"].get<double>(), 479 - y, 1.5);

  const nlohmann::json offset = Truth({640, 480, 320, 240, 64, 96});
  EXPECT_NEAR(offset["rightEye"]["x"].get<double>(), x - 64, 1.5);
  EXPECT_NEAR(offset["rightEye"]["y"].get<double>(), y - 96, 1.5);

  const nlohmann::json zoomed = Truth({1280, 960, 640, 480, 0, 240});
  const double zx = zoomed["rightEye"]["x"], zy = zoomed["rightEye"]["y"];
  // Doubling the source size doubles the coordinates, and the window offset is then subtracted:
  // none in x, 240 in y, so y = 200 lands at 160. The tolerance doubles with the scale, from 1.5
  // to 3.
  EXPECT_NEAR(zx, 2 * x, 3);
  EXPECT_NEAR(zy, 2 * y - 240, 3);
  EXPECT_NEAR(zoomed["rightEye"]["pupilRadius"].get<double>(),
              2 * base["rightEye"]["pupilRadius"].get<double>(), 2);
}

}  // namespace
