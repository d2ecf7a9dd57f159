// The iris quality figures on the virtual camera: each one against what the camera did to the
// subject (its ground truth, focus, flash, lids, position), and the overall score ranking a
// sharp, open, centred eye above every degraded one.
#include "quality/iris_quality.h"

#include <gtest/gtest.h>

#include <cmath>

#include "iris_shot.h"

namespace capture {
namespace {

class IrisQualityTest : public testing::IrisShotTest {
 protected:
  // The right eye's figures in one shot, after `command` (an operator command, or none).
  IrisQuality RightEyeAfter(const std::string& command) {
    if (!command.empty()) vcam_.Ctl(command);
    const DualIrisRequest request = Shoot();
    EXPECT_EQ(request.RightEye.NotFound, 0) << command;
    const IrisQuality q =
        MeasureIrisQuality(right_.data(), kIrisWidth, kIrisHeight, request.RightEye);
    EXPECT_TRUE(q.measured) << command;
    return q;
  }
};

TEST_F(IrisQualityTest, IrisRadiusMatchesTheCamerasGroundTruth) {
  for (const char* distance : {"300", "285", "320"}) {
    SCOPED_TRACE(distance);
    const IrisQuality q = RightEyeAfter(std::string("subject distance ") + distance);
    const double truth = vcam_.State()["groundTruth"]["rightEye"]["irisRadius"].get<double>();
    EXPECT_NEAR(q.irisRadius, truth, 0.03 * truth);
    EXPECT_GT(q.concentricity, 95);
    EXPECT_GT(q.pupilCircularity, 90);
    EXPECT_GT(q.irisPupilContrast, 30);
    EXPECT_GT(q.irisScleraContrast, 10);
    EXPECT_GT(q.greyScaleBits, 5);
    EXPECT_LT(q.greyScaleBits, 8);
    const double pupil = vcam_.State()["groundTruth"]["rightEye"]["pupilRadius"].get<double>();
    EXPECT_NEAR(q.pupilDilation, 100 * pupil / truth, 5);
  }
}

TEST_F(IrisQualityTest, EachDegradationLowersItsFigureAndTheOverallScore) {
  const IrisQuality good = RightEyeAfter("");
  EXPECT_GT(good.usableArea, 80);
  EXPECT_GT(good.marginAdequacy, 99);
  EXPECT_GT(good.overall, 50);

  struct Case {
    const char* what;
    const char* command;
    double IrisQuality::*figure;
    const char* undo;
  } cases[] = {
      {"out of focus", "subject distance 345", &IrisQuality::sharpness, "subject distance 300"},
      {"drooping lids", "subject lids 4", &IrisQuality::usableArea, "subject lids 0"},
      {"off centre", "subject move -22 0", &IrisQuality::marginAdequacy, "subject move 22 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IrisQuality bad = RightEyeAfter(c.command);
    EXPECT_LT(bad.*c.figure, 0.9 * (good.*c.figure));
    EXPECT_LT(bad.overall, good.overall);
    vcam_.Ctl(c.undo);
  }
}

// The flash is a setting of the record, not of the subject: a steady flash lamp (manual mode)
// narrows the pupil.
TEST_F(IrisQualityTest, TheFlashNarrowsThePupilAndLowersTheScore) {
  const IrisQuality good = RightEyeAfter("");
  settings_.Iris.FlashMode = 0;
  settings_.Iris.FlashIllumination = 20;
  ApplyCameraSettings(camera_, settings_);
  const IrisQuality flashed = RightEyeAfter("");
  EXPECT_LT(flashed.pupilDilation, good.pupilDilation - 5);
  EXPECT_LT(flashed.overall, good.overall);
}

}  // namespace
}  // namespace capture
