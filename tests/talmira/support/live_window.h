// A main window streaming live from a real orvanta-vcam, for the settings dialogs' tests: the
// dialogs edit the window's own session while its capture timer keeps running. Its stills go
// into a temporary folder of its own.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main_window.h"
#include "recording_view.h"
#include "stored_settings.h"
#include "vcam_process.h"

namespace talmira::testing {

using capture::Camera;
using capture::CameraSettings;
using capture::ViewerSettings;

class LiveWindow {
 public:
  // `vcamArgs`: the camera's options, for example another face sensor size.
  explicit LiveWindow(const ViewerSettings& settings, std::vector<std::string> vcamArgs = {})
      : vcam_(dir_, std::move(vcamArgs)) {
    // Stills land in the current folder: this window's own, for as long as it lives.
    QDir::setCurrent(stills_.path());
    SaveSettings(store_, settings);
    window_ = std::make_unique<MainWindow>(camera_, store_);
    window_->show();
  }
  // Waits until the preview streams; false after 10 s without it.
  bool WaitLive() {
    return QTest::qWaitFor(
        [&] {
          return Session().CameraOpen() && Session().LivePreview() &&
                 !Session().PreviewSetupPending() && Session().ShownPicture();
        },
        10000);
  }
  ~LiveWindow() {
    window_.reset();
    QDir::setCurrent(outside_);
  }
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;
  QString StillsFolder() const { return stills_.path(); }
  MainWindow& Window() { return *window_; }
  ViewerSession& Session() { return window_->Session(); }
  CameraSettings& Record() { return *Session().Settings().Active(); }
  RecordingCamera& Camera() { return camera_; }
  testsupport::VcamProcess& Vcam() { return vcam_; }
  // The camera's register writes to `regs` on a channel, oldest first, from the last 4096.
  std::vector<std::pair<int, int>> RegisterWrites(int channel, std::initializer_list<int> regs) {
    std::vector<std::pair<int, int>> writes;
    const nlohmann::json state = vcam_.State();
    for (const nlohmann::json& w : state["log"]) {
      const int reg = w["reg"].get<int>();
      if (w["channel"].get<int>() == channel && !w.contains("block") &&
          std::find(regs.begin(), regs.end(), reg) != regs.end())
        writes.emplace_back(reg, w["value"].get<int>());
    }
    return writes;
  }

 private:
  QString outside_ = QDir::currentPath();
  QTemporaryDir stills_;
  testsupport::DeviceDir dir_;
  testsupport::VcamProcess vcam_;
  RecordingCamera camera_;
  MemoryStore store_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace talmira::testing
