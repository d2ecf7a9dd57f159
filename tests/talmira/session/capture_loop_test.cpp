// The viewer's captures in its loop: a capture that loses the camera or cannot save its still
// leaves the loop running, and what a capture leaves (its files, the distance, the liveness
// messages) reaches the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "recording_view.h"
#include "vcam_process.h"
#include "viewer_session.h"

namespace talmira {
namespace {

using capture::kIrisCamera;
using capture::testing::FilesHere;
using capture::testing::TempCurrentDir;
using testing::CaptureCamera;
using testing::MemoryStore;
using testing::RecordingView;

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

// A session on a live virtual camera, started with automatic acquisition off so that only the
// test's own captures write files.
class CaptureLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCamera();
    session_.Start();
    session_.Settings().Iris.AutoAcquire = 0;
    session_.Settings().Face.AutoAcquire = 0;
    ASSERT_EQ(session_.TimerStep(), kLiveInterval);
  }
  void TearDown() override { session_.Shutdown(); }

  void StartCamera() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(
        dir_, std::vector<std::string>{"--link-rate", "unlimited"});
  }
  // Applies the edited iris record and restarts its preview, as the menu does.
  void Apply() {
    session_.SelectSource(kIrisCamera);
    ASSERT_EQ(session_.TimerStep(), kLiveInterval);
  }

  testsupport::DeviceDir dir_;
  std::unique_ptr<testsupport::VcamProcess> vcam_;
  CaptureCamera camera_;
  MemoryStore store_;
  RecordingView view_;
  TempCurrentDir cwd_;
  ViewerSession session_{camera_, store_, view_};
};

TEST_F(CaptureLoopTest, UnpluggedMidCaptureFailsAndTheLoopWaitsForTheCamera) {
  for (const int32_t sequenced : {0, 1}) {
    SCOPED_TRACE(sequenced);
    session_.Settings().Iris.CaptureSequenced = sequenced;
    Apply();
    camera_.beforeGetImage = [this] { vcam_->Ctl("unplug"); };
    EXPECT_NE(session_.CaptureStill(), 0);
    EXPECT_TRUE(FilesHere().empty());
    EXPECT_EQ(session_.TimerStep(), kNoCameraInterval);
    EXPECT_TRUE(view_.waiting);
    StartCamera();
    ASSERT_EQ(session_.TimerStep(), kLiveInterval);
  }
}

TEST_F(CaptureLoopTest, TheLoopKeepsRunningWhenAStillCannotBeSaved) {
  std::filesystem::remove(cwd_.Path());
  session_.ToggleStill();
  EXPECT_EQ(session_.TimerStep(), kStillShownInterval);
  session_.ToggleStill();
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_TRUE(FilesHere().empty());
}

// An automatic capture with the liveness check: every file is reported as saved, the status bar
// shows the distance with the pupil radii, and the messages are drawn into the dual panel.
TEST_F(CaptureLoopTest, WhatACaptureLeavesReachesTheUser) {
  session_.Settings().Iris.VivoraDetection = 1;
  int result = -1;
  std::vector<std::string> saved = SavedLines([&] { result = session_.AutoAcquireCapture(); });
  ASSERT_EQ(result, 0);
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, FilesHere());
  EXPECT_EQ(saved.size(), 4u) << "two strips and both eyes";
  EXPECT_EQ(view_.distance.rfind(" Distance: ", 0), 0u);
  EXPECT_NE(view_.distance.find(", Vivora Detection: Right off = "), std::string::npos);
  ASSERT_FALSE(view_.panelTexts.empty());
  for (const RecordingView::PanelText& line : view_.panelTexts) {
    EXPECT_NE(line.text.find("Vivora detected"), std::string::npos);
    EXPECT_TRUE(line.black);
  }
}

}  // namespace
}  // namespace talmira
