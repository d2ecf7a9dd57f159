// The main window's pure rules: the frame rate and distance texts of its status bar, and the
// size of its image area.
#include <gtest/gtest.h>

#include "frame_clock.h"
#include "window_fit.h"

namespace talmira {
namespace {

TEST(FrameClockTest, RateOverTheLastThirtyIntervals) {
  FrameClock clock;
  clock.Reset(1000);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 0.0 fps");
  clock.Tick(1000);  // same tick: no time has passed
  EXPECT_EQ(clock.RateText(), " Frame Rate: 0.0 fps");
  clock.Reset(1000);
  clock.Tick(1040);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 25.0 fps");
  // 31 frames: the ring is full; from then on the rate covers the last 30 intervals only.
  uint32_t now = 1040;
  for (int i = 0; i < 29; ++i) clock.Tick(now += 40);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 25.0 fps");
  for (int i = 0; i < 30; ++i) clock.Tick(now += 10);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 100.0 fps");
  clock.Tick(now += 10);
  EXPECT_EQ(clock.RateText(), " Frame Rate: 100.0 fps");
}

TEST(FrameClockTest, TickCountWrapsAround) {
  FrameClock clock;
  clock.Reset(0xFFFFFFF0u);
  clock.Tick(0x00000010u);  // 32 ms later
  EXPECT_EQ(clock.RateText(), " Frame Rate: 31.2 fps");
  EXPECT_EQ(DistanceText(300, 1234), " Distance: Nominal = 300mm, Actual = 1234mm");
}

TEST(WindowFitTest, SmallPicturesGetTheMinimumAndLargeOnesTheScreen) {
  const FitInput small{160, 120, 40, 40, 20, 60, 1920, 1040};
  EXPECT_EQ(FitImageArea(small).width, 280);
  EXPECT_EQ(FitImageArea(small).height, 120);
  const FitInput strip{2560, 720, 40, 40, 20, 60, 1280, 760};
  EXPECT_EQ(FitImageArea(strip).width, 1280 - 40 - 20);
  EXPECT_EQ(FitImageArea(strip).height, 720 - 40 - 60 + 40);
}

}  // namespace
}  // namespace talmira
