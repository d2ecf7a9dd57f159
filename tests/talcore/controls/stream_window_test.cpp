// The stream window as the camera is told it for each rotation.
#include <gtest/gtest.h>

#include "controls/video_mode.h"
#include "fake_device.h"

namespace {

using testsupport::Op;
using Write = std::pair<int, int>;

// Checks the control writes that ProgramStreamWindow issues for a rotated channel, and the angle
// and frame size it stores. Each test fills in channel 0, makes the call and compares Writes()
// with a complete list, so the order and number of writes count as much as their values.
class StreamWindowTest : public testsupport::FakeDeviceTest {
 protected:
  std::vector<Write> Writes() {
    std::vector<Write> out;
    for (const auto& c : fake.CallsOf(Op::WinUsbControlTransfer)) {
      // In a USB setup packet wIndex sits in bytes 4-5 and wValue in bytes 2-3, low byte first: a
      // value of 480 arrives as E0 01.
      out.emplace_back(c.bytes[4] | c.bytes[5] << 8, c.bytes[2] | c.bytes[3] << 8);
    }
    return out;
  }
};

TEST_F(StreamWindowTest, QuarterTurnSendsTheTransposedWindow) {
  auto& s = Bound(true);
  auto& c = s.Channels[0];
  c.WindowWidth = 640, c.WindowHeight = 480, c.SourceWidth = 1280, c.SourceHeight = 960;
  c.AoiX = 0, c.AoiY = 240, c.Rotation = 90, c.Invert = 1, c.Mirror = 0;
  talcore::ProgramStreamWindow(s);
  EXPECT_EQ(
      Writes(),
      (std::vector<Write>{
          {29, 480}, {30, 640}, {27, 960}, {28, 1280}, {31, 240}, {32, 640}, {17, 1}, {19, 0}}));
  EXPECT_EQ(s.RotationAngle, 90);
  EXPECT_EQ(s.FrameWidth, 480);
  EXPECT_EQ(s.FrameHeight, 640);
}

TEST_F(StreamWindowTest, HalfTurnFlipsBothWays) {
  auto& s = Bound(true);
  auto& c = s.Channels[0];
  c.WindowWidth = c.SourceWidth = 640;
  c.WindowHeight = c.SourceHeight = 480;
  // The two angles add up to 180, so the sides are not swapped, but both flips are reversed:
  // Invert 0 goes out as 1 and Mirror 1 as 0.
  c.Rotation = 90, c.SensorRotation = 90, c.Invert = 0, c.Mirror = 1;
  talcore::ProgramStreamWindow(s);
  EXPECT_EQ(s.RotationAngle, 180);
  EXPECT_EQ(Writes(),
            (std::vector<Write>{
                {29, 640}, {30, 480}, {27, 640}, {28, 480}, {31, 0}, {32, 0}, {17, 1}, {19, 0}}));
  EXPECT_EQ(s.FrameWidth, 640);
}

}  // namespace
