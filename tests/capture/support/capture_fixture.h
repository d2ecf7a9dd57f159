// Fixture for the capture tests: a real virtual camera in a private device directory, the
// real library behind a CaptureCamera, a StillCapture on it with the record applied and the
// preview running as a program would have it, and a private temporary current directory where
// the captures write their files. Helpers read those files back.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "image_files.h"
#include "recording_camera.h"
#include "setup/camera_setup.h"
#include "stills/still_capture.h"
#include "vcam_process.h"

namespace capture::testing {

// A fresh directory made the process's current directory while alive.
class TempCurrentDir {
 public:
  TempCurrentDir() {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/talmira-stills-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~TempCurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::string path_;
};

// Names of the entries in the current directory, sorted.
inline std::vector<std::string> FilesHere() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names matching `pattern` (a regular expression over the whole name).
inline std::vector<std::string> FilesMatching(const std::string& pattern) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (const std::string& name : FilesHere())
    if (std::regex_match(name, re)) out.push_back(name);
  return out;
}

using testsupport::Bmp;
using testsupport::DecodedJpeg;
using testsupport::DecodeJpegFile;
using testsupport::ReadBmp;

// Captures on a live virtual camera (scenario static unless the test's arguments say), with
// automatic acquisition off so that only the test's own captures write files.
class CaptureTest : public ::testing::Test {
 protected:
  virtual std::vector<std::string> CameraArgs() const { return {"--link-rate", "unlimited"}; }
  virtual Camera& TestCamera() { return camera_; }

  void SetUp() override {
    vcam_ = std::make_unique<testsupport::VcamProcess>(dir_, CameraArgs());
    stills_ = std::make_unique<StillCapture>(TestCamera(), settings_, ticks_);
    ASSERT_TRUE(stills_->MakeDualIrisBuffers());
    settings_.Iris.AutoAcquire = 0;
    settings_.Face.AutoAcquire = 0;
    CameraLink link{TestCamera(), false, {}};
    ASSERT_EQ(StartCamera(link, settings_), 0);
    Apply();
  }
  void TearDown() override {
    stills_->Release();
    TestCamera().Close();
  }

  // Applies the edited record of `source`, sets its still picture up and starts its preview
  // with one frame, as a program does before it captures.
  void Apply(int32_t source = kIrisCamera) {
    settings_.VideoSource = source;
    ApplyCameraSettings(TestCamera(), settings_);
    stills_->CreateStillPicture();
    const CameraSettings& record = *settings_.Active();
    const std::optional<PictureSize> size = ModeSize(record, kPreviewFields);
    ASSERT_TRUE(size);
    ASSERT_EQ(MakePicture(preview_, size->width, size->height, record.PreviewFormat), 0);
    StartPreview(TestCamera(), settings_);
    uint32_t bytes = 0;
    ASSERT_EQ(TestCamera().GetImage(preview_.Bits(), preview_.BitsSize(), &bytes), OC_SUCCESS);
  }
  CameraSettings& Iris() { return settings_.Iris; }
  CameraSettings& Face() { return settings_.Face; }

  // Captures, with the files they wrote (the paths a program reports as saved).
  int Capture(std::vector<std::string>* saved = nullptr) {
    return Keep(stills_->CaptureStill(), saved);
  }
  int AutoCapture(std::vector<std::string>* saved = nullptr) {
    return Keep(stills_->AutoAcquireCapture(), saved);
  }
  bool WroteControl(uint32_t id) const {
    return std::any_of(camera_.writes.begin(), camera_.writes.end(),
                       [id](const ControlWrite& w) { return w.id == id; });
  }

  nlohmann::json GroundTruth() const { return vcam_->State()["groundTruth"]; }

  testsupport::DeviceDir dir_;
  std::unique_ptr<testsupport::VcamProcess> vcam_;
  CaptureCamera camera_;
  TickSource ticks_ = SteadyTicks;
  ViewerSettings settings_;
  TempCurrentDir cwd_;
  Picture preview_;
  std::unique_ptr<StillCapture> stills_;
  CaptureReport report_;  // the last capture's

 private:
  int Keep(CaptureReport report, std::vector<std::string>* saved) {
    report_ = std::move(report);
    if (saved) {
      saved->clear();
      for (const SavedFile& file : report_.files)
        if (file.status == 0) saved->push_back(file.path);
    }
    return report_.result;
  }
};

}  // namespace capture::testing
