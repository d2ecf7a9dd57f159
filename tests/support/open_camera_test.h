// Fixture: the library opened on a real virtual camera that sends frames as fast as they are
// asked for (or as CameraArgs() says).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace testsupport {

class OpenCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = std::make_unique<VcamProcess>(dir_, CameraArgs());
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
  }
  void TearDown() override { OcClose(); }

  virtual std::vector<std::string> CameraArgs() const { return {"--link-rate", "unlimited"}; }

  DeviceDir dir_;
  std::unique_ptr<VcamProcess> camera_;
};

}  // namespace testsupport
