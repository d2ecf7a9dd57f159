// A still with no preview before it, as talctl and the Python module take one: on a camera that
// just came up it is exposed as a still that follows a live preview is, and the preview it runs
// first ends within its bound when the exposure never holds still.
#include "stills/single_still.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "recording_camera.h"
#include "setup/camera_setup.h"
#include "stills/exposure_settling.h"
#include "stills/picture.h"
#include "vcam_process.h"

namespace capture {
namespace {

// The real library, counting the frames fetched; with `restless`, the shutter reads back
// another value every time, as an exposure that never settles would.
class CountingCamera : public testing::RecordingCamera {
 public:
  int32_t GetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) override {
    ++images;
    return RecordingCamera::GetImage(buffer, capacity, imageBytes);
  }
  int32_t GetControl(uint32_t id, void* buffer, uint32_t bufferBytes) override {
    const int32_t status = RecordingCamera::GetControl(id, buffer, bufferBytes);
    if (restless && id == OC_CONTROL_SHUTTER && bufferBytes == 4)
      *static_cast<int32_t*>(buffer) = ++shutterReads;
    return status;
  }
  int images = 0;
  bool restless = false;
  int32_t shutterReads = 0;
};

// The mean byte and the share of bytes above 250 of a picture.
struct Exposure {
  double mean = 0;
  double saturated = 0;
};

Exposure Measure(const Picture& picture) {
  const uint8_t* bits = picture.bits.data();
  const size_t bytes = picture.BitsSize();
  double sum = 0;
  size_t bright = 0;
  for (size_t i = 0; i < bytes; ++i) {
    sum += bits[i];
    bright += bits[i] > 250;
  }
  return {sum / static_cast<double>(bytes), static_cast<double>(bright) / bytes};
}

// A fresh camera opened and set up as talctl does it, and a still picture of its record.
class SingleStillTest : public ::testing::Test {
 protected:
  void Open(int32_t source) {
    vcam_.reset();
    settings_ = ViewerSettings{};
    vcam_ = std::make_unique<testsupport::VcamProcess>(dir_);
    settings_.VideoSource = source;
    CameraLink link{camera_, false, {}};
    ASSERT_EQ(StartCamera(link, settings_), 0);
    ApplyCameraSettings(camera_, settings_);
    const CameraSettings& record = *settings_.Active();
    const std::optional<PictureSize> size = ModeSize(record, kStillFields);
    ASSERT_TRUE(size);
    ASSERT_EQ(MakePicture(still_, size->width, size->height, record.StillFormat), 0);
  }
  void TearDown() override { camera_.Close(); }

  int32_t Take() {
    uint32_t bytes = 0;
    const int32_t status =
        TakeSingleStill(camera_, settings_, still_.Bits(), still_.BitsSize(), &bytes);
    if (status == OC_SUCCESS) {
      EXPECT_EQ(bytes, still_.BitsSize());
    }
    return status;
  }

  // A second of live preview, as the viewer shows before its stills.
  void RunPreview() {
    const CameraSettings& record = *settings_.Active();
    const std::optional<PictureSize> size = ModeSize(record, kPreviewFields);
    Picture preview;
    ASSERT_EQ(MakePicture(preview, size->width, size->height, record.PreviewFormat), 0);
    ASSERT_EQ(StartPreview(camera_, settings_), OC_SUCCESS);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
      uint32_t bytes = 0;
      ASSERT_EQ(camera_.GetImage(preview.Bits(), preview.BitsSize(), &bytes), OC_SUCCESS);
    }
  }

  testsupport::DeviceDir dir_;
  std::unique_ptr<testsupport::VcamProcess> vcam_;
  CountingCamera camera_;
  ViewerSettings settings_;
  Picture still_;
};

TEST_F(SingleStillTest, TheFirstStillIsExposedAsOneAfterAPreview) {
  for (const int32_t source : {kIrisCamera, kFaceCamera}) {
    SCOPED_TRACE(source);
    Open(source);
    ASSERT_EQ(Take(), OC_SUCCESS);
    const Exposure first = Measure(still_);
    RunPreview();
    camera_.images = 0;
    ASSERT_EQ(Take(), OC_SUCCESS);
    EXPECT_EQ(camera_.images, 1) << "a still behind a running preview is taken at once";
    const Exposure afterPreview = Measure(still_);
    EXPECT_NEAR(first.mean, afterPreview.mean, 12);
    EXPECT_NEAR(first.saturated, afterPreview.saturated, 0.01);
    EXPECT_LT(first.saturated, 0.01);
    camera_.Close();
  }
}

TEST_F(SingleStillTest, AnExposureThatNeverHoldsStillWaitsNoLongerThanTheBound) {
  Open(kIrisCamera);
  camera_.restless = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Take(), OC_SUCCESS);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, kExposureSettleBound);
  EXPECT_LT(took, kExposureSettleBound + std::chrono::seconds(2));
  EXPECT_GT(camera_.images, kSteadyFrames);
}

}  // namespace
}  // namespace capture
