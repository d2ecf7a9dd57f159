// Fixture for the capture tests: a real virtual camera in a private device directory, the
// real library behind a RecordingCamera, a session started on it, and a private temporary
// current directory where the captures write their files. Helpers read those files back.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "image_files.h"
#include "recording_camera.h"
#include "vcam_process.h"
#include "viewer_session.h"

namespace talmira::testing {

using capture::Camera;
using capture::CameraSettings;
using capture::kIrisCamera;
using capture::Picture;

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

// The real library, with the dual-iris requests as the viewer made them and an optional hook
// that runs just before an image is fetched (to unplug the camera mid-capture).
class CaptureCamera : public RecordingCamera {
 public:
  int32_t GetDualIrisImages(DualIrisRequest* request) override {
    irisRequests.push_back(*request);
    return RecordingCamera::GetDualIrisImages(request);
  }
  int32_t GetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) override {
    if (beforeGetImage) std::exchange(beforeGetImage, nullptr)();
    return RecordingCamera::GetImage(buffer, capacity, imageBytes);
  }
  std::vector<DualIrisRequest> irisRequests;
  std::function<void()> beforeGetImage;
};

// A recording view that also keeps the dual panel's texts.
class PanelView : public RecordingView {
 public:
  struct Text {
    int32_t x;
    std::string text;
    bool black;
  };
  void DrawPanelText(Picture&, int32_t x, const std::string& text, bool black) override {
    panelTexts.push_back({x, text, black});
  }
  std::vector<Text> panelTexts;
};

// The "saved <path>" lines a call printed.
template <typename F>
std::vector<std::string> SavedLines(F&& call) {
  ::testing::internal::CaptureStdout();
  call();
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    if (line.rfind("saved ", 0) == 0) lines.push_back(line.substr(6));
  }
  return lines;
}

// A session on a live virtual camera (scenario static unless the test's arguments say),
// started with automatic acquisition off so that only the test's own captures write files.
class CaptureTest : public ::testing::Test {
 protected:
  virtual std::vector<std::string> CameraArgs() const { return {"--link-rate", "unlimited"}; }
  virtual Camera& SessionCamera() { return camera_; }

  void SetUp() override {
    vcam_ = std::make_unique<testsupport::VcamProcess>(dir_, CameraArgs());
    session_ = std::make_unique<ViewerSession>(SessionCamera(), store_, view_, ticks_);
    session_->Start();
    session_->Settings().Iris.AutoAcquire = 0;
    session_->Settings().Face.AutoAcquire = 0;
    ASSERT_EQ(session_->TimerStep(), kLiveInterval);
  }
  void TearDown() override {
    if (session_) session_->Shutdown();
  }

  // Applies the edited record of `source` and restarts its preview, as the menu does.
  void Apply(int32_t source = kIrisCamera) {
    session_->SelectSource(source);
    ASSERT_EQ(session_->TimerStep(), kLiveInterval);
  }
  CameraSettings& Iris() { return session_->Settings().Iris; }
  CameraSettings& Face() { return session_->Settings().Face; }

  // Captures with the "saved" lines they printed.
  int Capture(std::vector<std::string>* saved = nullptr) {
    int result = -1;
    std::vector<std::string> lines = SavedLines([&] { result = session_->CaptureStill(); });
    if (saved) *saved = lines;
    return result;
  }
  int AutoCapture(std::vector<std::string>* saved = nullptr) {
    int result = -1;
    std::vector<std::string> lines = SavedLines([&] { result = session_->AutoAcquireCapture(); });
    if (saved) *saved = lines;
    return result;
  }
  bool WroteControl(uint32_t id) const {
    return std::any_of(camera_.writes.begin(), camera_.writes.end(),
                       [id](const ControlWrite& w) { return w.id == id; });
  }

  nlohmann::json GroundTruth() const { return vcam_->State()["groundTruth"]; }

  testsupport::DeviceDir dir_;
  std::unique_ptr<testsupport::VcamProcess> vcam_;
  CaptureCamera camera_;
  capture::TickSource ticks_ = capture::SteadyTicks;
  MemoryStore store_;
  PanelView view_;
  TempCurrentDir cwd_;
  std::unique_ptr<ViewerSession> session_;
};

}  // namespace talmira::testing
