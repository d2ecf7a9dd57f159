// The host-computed camera tables: tone curve, quantisation tables, shutter steps and the
// resolution limit of a sensor.
#include <gtest/gtest.h>

#include "controls/shutter_steps.h"
#include "controls/tone_curve.h"
#include "controls/video_mode.h"
#include "fake_device.h"

namespace {

using talcore::BuildQuantTables;
using talcore::BuildToneCurve;

// Gamma 64 and 128 give the stored curves themselves and values between blend in 64ths: at level
// 100 gamma 70 adds 25 * 6 / 64 = 2 to 138. The backlight rows show the truncation (95.5 becomes
// 95) and the cap at 255.
TEST(ToneCurve, KneeAndBlend) {
  struct Case {
    uint16_t gamma, backlight;
    int level, expected;
  } cases[] = {
      {70, 0, 100, 140},   // 138 + (25 * 6) / 64 with the stored curves
      {0, 255, 32, 95},    // (4 * 191 * 32) / 256
      {0, 255, 255, 255},  // 256 capped
      {64, 0, 100, 138},   // exactly T0
      {128, 0, 100, 163},  // exactly T1
      {255, 0, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << " backlight " << c.backlight);
    uint8_t curve[256];
    BuildToneCurve(c.gamma, c.backlight, curve);
    EXPECT_EQ(curve[c.level], c.expected);
  }
  uint8_t identity[256];
  BuildToneCurve(0, 0, identity);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[i], i);
}

TEST(ToneCurve, StoredCurvesRiseFromZeroTo255) {
  for (const auto& curve : talcore::kStoredToneCurves) {
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 255);
    for (int i = 1; i < 256; ++i) ASSERT_GE(curve[i], curve[i - 1]);
  }
}

// An entry is two bytes, low byte first, so chrominance starts at byte 128, after 64 luminance
// entries. The first entry follows 32 * (100 - quality) / 100: 16 at 50, 32 at 0, and a result of
// 0 is raised to 1.
TEST(QuantTables, QualityScalesTheBaseTables) {
  uint8_t t[256];
  BuildQuantTables(50, t);
  EXPECT_EQ(t[0], 16);    // the standard's first luminance value
  EXPECT_EQ(t[128], 17);  // and chrominance value
  BuildQuantTables(0, t);
  EXPECT_EQ(t[0], 32);
  BuildQuantTables(99, t);
  EXPECT_EQ(t[0], 1);  // 32 * 1 / 100 = 0, raised to 1
  BuildQuantTables(100, t);
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(t[2 * i], 1);
    ASSERT_EQ(t[2 * i + 1], 0);
  }
}

TEST(ShutterSteps, RateOf1000) {
  talcore::ChannelConfig c{};
  c.ShutterRate = 1000;
  talcore::BuildShutterSteps(c);
  std::vector<int> steps(c.ShutterSteps, c.ShutterSteps + c.ShutterStepCount);
  std::vector<int> expected;
  for (int x = 4; x <= 34; ++x) expected.push_back(x);
  // These are 1000 / n rounded to nearest for n = 28 down to 1; 35 is missing because 1000 / 29
  // rounds to 34.
  for (int x : {36, 37, 38, 40, 42,  43,  45,  48,  50,  53,  56,  59,  63,  67,
                71, 77, 83, 91, 100, 111, 125, 143, 167, 200, 250, 333, 500, 1000}) {
    expected.push_back(x);
  }
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(talcore::FirstStepNotBelow(c, 35), 31);
  EXPECT_EQ(talcore::FirstStepNotBelow(c, 2000), c.ShutterStepCount);

  // The same record is built again, so rate 0 has to empty the table that the rate of 1000 left.
  c.ShutterRate = 0;
  talcore::BuildShutterSteps(c);
  EXPECT_EQ(c.ShutterStepCount, 0);
}

class StepShutterTest : public testsupport::FakeDeviceTest {};

// The mean sets the stride: 1 at 100, 2 at 150, 4 at 50, 8 at 250. Shorter raises the index,
// longer lowers it, and shorter wins when both are asked for. The result is held within 134 to
// 226, so 224 + 8 stops at 226 and 10 comes up to 134.
TEST_F(StepShutterTest, StepSizeFollowsTheMeanAndTheIndexStaysInTheIrisWindow) {
  auto& s = Bound(true);
  auto& c = s.Channels[0];
  c.ShutterRate = 60000;
  talcore::BuildShutterSteps(c);
  ASSERT_GT(c.ShutterStepCount, 300);
  struct Case {
    int mean;
    bool shorter, longer;
    int32_t from, to;
  } cases[] = {
      {100, true, false, 150, 151},  {150, true, false, 150, 152}, {50, true, false, 150, 154},
      {250, true, false, 150, 158},  {250, true, false, 224, 226}, {100, false, true, 150, 149},
      {100, false, true, 134, 134},  {100, false, true, 10, 134},  {100, true, true, 150, 151},
      {100, false, false, 150, 150},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mean " << k.mean << " from " << k.from);
    c.ShutterStepIndex = k.from;
    const int shutter = talcore::StepShutter(s, k.mean, k.shorter, k.longer);
    EXPECT_EQ(c.ShutterStepIndex, k.to);
    EXPECT_EQ(c.ExposureStep, c.ShutterSteps[k.to]);
    EXPECT_EQ(shutter, 60000 / c.ShutterSteps[k.to]);
  }
  // An index that designates no entry changes nothing.
  c.ShutterStepCount = 100;
  // The index is still raised to the window's floor of 134, which lies past the 100 entries, so
  // the call returns 0 instead of dividing by a step.
  c.ShutterStepIndex = 100;
  EXPECT_EQ(talcore::StepShutter(s, 100, false, true), 0);
  EXPECT_EQ(c.ShutterStepIndex, 134);
}

// The 100x100 sensor gets the third argument back as its limit.
TEST(VideoMode, MaxResolutionOfASensor) {
  EXPECT_EQ(talcore::MaxResolution(2560, 1920, 0), 14);
  EXPECT_EQ(talcore::MaxResolution(1280, 1024, 0), 10);
  EXPECT_EQ(talcore::MaxResolution(1600, 1200, 0), 11);
  EXPECT_EQ(talcore::MaxResolution(100, 100, 7), 7);
}

}  // namespace
