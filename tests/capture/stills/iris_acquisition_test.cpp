// Automatic iris acquisition as a program without a loop of its own runs it: the iris record
// applied, one call, both irises cut with their figures; and the ways the caller ends it early.
#include "stills/iris_acquisition.h"

#include <gtest/gtest.h>

#include <vector>

#include "recording_camera.h"
#include "setup/camera_setup.h"
#include "vcam_process.h"

namespace capture {
namespace {

using testing::RecordingCamera;

// Readiness on a steady subject usually comes within seconds; the time-out leaves room for a
// slow machine and is no measure of anything.
constexpr std::chrono::seconds kPatience(90);

struct TakenEye {
  int32_t bit;
  std::vector<uint8_t> picture;
  EyeResult result;
};

class IrisAcquisitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraLink link{camera_, false, {}};
    ASSERT_EQ(StartCamera(link, settings_), 0);
    ApplyCameraSettings(camera_, settings_);
  }
  void TearDown() override { camera_.Close(); }

  testsupport::DeviceDir dir_;
  testsupport::VcamProcess vcam_{dir_, {"--scenario", "static"}};
  RecordingCamera camera_;
  ViewerSettings settings_;  // the iris camera's record, with its defaults
};

TEST_F(IrisAcquisitionTest, CutsBothIrisesWithTheirFiguresInOneCall) {
  IrisAcquisition acquisition(camera_, settings_);
  ASSERT_TRUE(acquisition.Ready());
  int frames = 0, readyFrames = 0;
  std::vector<TakenEye> eyes;
  AcquisitionHooks hooks;
  hooks.frame = [&](int32_t distance, bool ready, std::chrono::steady_clock::duration left) {
    ++frames;
    readyFrames += ready;
    EXPECT_GT(distance, 0);
    EXPECT_LE(left, kPatience);
  };
  hooks.eye = [&](const CutEye& eye) {
    eyes.push_back({eye.side.bit, {eye.picture, eye.picture + kIrisImageBytes}, eye.result});
    return 0;
  };
  const AcquisitionOutcome outcome = acquisition.Run(kBothEyes, kPatience, hooks);
  ASSERT_EQ(outcome.end, AcquisitionEnd::kComplete);
  EXPECT_EQ(outcome.missing, 0);
  EXPECT_GE(readyFrames, 1);
  EXPECT_GT(frames, readyFrames);

  const nlohmann::json truth = vcam_.State()["groundTruth"];
  ASSERT_EQ(eyes.size(), 2u);
  EXPECT_EQ(eyes[0].bit, kRightEyeBit);
  EXPECT_EQ(eyes[1].bit, kLeftEyeBit);
  for (const TakenEye& eye : eyes) {
    const char* name = eye.bit == kRightEyeBit ? "rightEye" : "leftEye";
    SCOPED_TRACE(name);
    const EyeResult& r = eye.result;
    EXPECT_NEAR(r.CropX + r.PupilX, truth[name]["x"].get<double>(), 3);
    EXPECT_NEAR(r.CropY + r.PupilY, truth[name]["y"].get<double>(), 3);
    EXPECT_GT(r.IrisRadius, r.PupilRadius);
    EXPECT_GT(r.PupilRadius, 0);
    // The picture is this eye's cut: its pupil lies where the figures put it (rows bottom-up).
    EXPECT_LT(eye.picture[static_cast<size_t>(kIrisHeight - 1 - r.PupilY) * kIrisWidth + r.PupilX],
              40);
  }
  // The record's tone once every eye is in.
  EXPECT_EQ(camera_.writes.back(), (testing::ControlWrite{OC_CONTROL_PLAY_AUDIO, 0, 4}));
}

TEST_F(IrisAcquisitionTest, TheCallerEndsItEarly) {
  constexpr int32_t kDiskFull = 28;
  struct Case {
    const char* what;
    bool stop;
    std::chrono::duration<double> timeout;
    bool refuse;
    AcquisitionEnd end;
    int32_t status;
  } cases[] = {
      {"stopped", true, kPatience, false, AcquisitionEnd::kStopped, OC_SUCCESS},
      {"no time", false, std::chrono::seconds(0), false, AcquisitionEnd::kTimedOut, OC_SUCCESS},
      {"eye refused", false, kPatience, true, AcquisitionEnd::kRefused, kDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IrisAcquisition acquisition(camera_, settings_);
    int eyes = 0;
    AcquisitionHooks hooks;
    hooks.stop = [&c] { return c.stop; };
    hooks.eye = [&](const CutEye&) {
      ++eyes;
      return c.refuse ? kDiskFull : 0;
    };
    const AcquisitionOutcome outcome = acquisition.Run(kBothEyes, c.timeout, hooks);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.missing, kBothEyes) << "a refused eye is not taken";
    EXPECT_EQ(eyes, c.refuse ? 1 : 0);
  }
}

}  // namespace
}  // namespace capture
