// Fixture for tests of single dual-iris captures on a live virtual camera: the iris record
// applied, its preview run long enough for the exposure to settle, then one strip taken and
// both eyes cut out of it, whether or not the library would call the subject ready (a subject
// out of focus never is).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/camera_setup.h"
#include "stills/iris_pictures.h"
#include "stills/single_still.h"
#include "vcam_process.h"

namespace capture::testing {

class IrisShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraLink link{camera_, false, {}};
    ASSERT_EQ(StartCamera(link, settings_), 0);
    ApplyCameraSettings(camera_, settings_);
    const CameraSettings& record = settings_.Iris;
    const std::optional<PictureSize> previewSize = ModeSize(record, kPreviewFields);
    const std::optional<PictureSize> stripSize = ModeSize(record, kStillFields);
    ASSERT_TRUE(previewSize && stripSize);
    ASSERT_EQ(MakePicture(preview_, previewSize->width, previewSize->height, record.PreviewFormat),
              0);
    ASSERT_EQ(MakePicture(strip_, stripSize->width, stripSize->height, record.StillFormat), 0);
  }
  void TearDown() override { camera_.Close(); }

  // Settles the exposure over preview frames, takes a strip and cuts both eyes into right_
  // and left_; the request as the library answered it, with `distance` read at the strip.
  DualIrisRequest Shoot(int32_t* distance = nullptr) {
    StartPreview(camera_, settings_);
    uint32_t bytes = 0;
    for (int i = 0; i < kSettleFrames; ++i)
      EXPECT_EQ(camera_.GetImage(preview_.Bits(), preview_.BitsSize(), &bytes), OC_SUCCESS);
    if (distance) *distance = camera_.ReadInt(OC_CONTROL_DISTANCE);
    EXPECT_EQ(TakeSingleStill(camera_, settings_, strip_.Bits(), strip_.BitsSize(), &bytes),
              OC_SUCCESS);
    DualIrisRequest request = MakeIrisRequest(strip_, right_.data(), left_.data());
    camera_.GetDualIrisImages(&request);
    return request;
  }

  static constexpr int kSettleFrames = 40;

  testsupport::DeviceDir dir_;
  testsupport::VcamProcess vcam_{dir_, {"--link-rate", "unlimited"}};
  Camera camera_;
  ViewerSettings settings_;  // the iris camera's record, with its defaults
  Picture preview_, strip_;
  std::vector<uint8_t> right_ = std::vector<uint8_t>(kIrisImageBytes);
  std::vector<uint8_t> left_ = std::vector<uint8_t>(kIrisImageBytes);
};

}  // namespace capture::testing
