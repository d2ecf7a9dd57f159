// The viewer's own logic on the capture layer, free of widgets: the settings records and their
// store, the capture timer's step and its state flags, the pictures the image window shows (the
// preview its own, the still and the dual panel those of its captures), and the user's commands
// (space bar, video source, "Load Defaults"). Everything runs on the one user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frame_clock.h"
#include "session_view.h"
#include "settings/viewer_settings.h"
#include "settings_store.h"
#include "setup/camera_setup.h"
#include "stills/still_capture.h"

namespace talmira {

enum class DisplayMode { kStill = 1, kPreview = 2, kDualPanel = 3 };

// Timer intervals, in milliseconds.
inline constexpr int kStartInterval = 100;
inline constexpr int kLiveInterval = 5;
inline constexpr int kStillShownInterval = 250;
inline constexpr int kNoCameraInterval = 3000;
// The preview's status texts are refreshed at most this often: faster than that they cannot be
// read, and each rewrite costs the user-interface thread a relayout of the status bar.
inline constexpr uint32_t kStatusRefreshMs = 250;

class ViewerSession {
 public:
  ViewerSession(capture::Camera& camera, SettingsStore& store, SessionView& view,
                capture::TickSource now = capture::SteadyTicks);

  // Loads both records (opening the camera when they fall back to defaults) and makes the
  // dual panel and the eye-image buffers; false when that memory cannot be had. The first
  // timer step follows after kStartInterval.
  bool Start();
  // One tick of the capture timer; returns the interval to the next one.
  int TimerStep();
  // The space bar: take a still from the live preview, or go back to it from a still.
  void ToggleStill();
  // "Iris Camera" / "Face Camera": apply that record and restart its preview on the next tick.
  void SelectSource(int32_t source);
  // "Load Defaults": the active record back to its defaults, applied at once.
  void LoadDefaults();
  // Closes the camera, releases the pictures and saves the settings; returns whether the
  // settings were saved.
  bool Shutdown();

  bool CameraOpen() const { return link_.open; }
  bool LivePreview() const { return livePreview_; }
  DisplayMode Mode() const { return displayMode_; }
  // The picture the image window shows now: null with no camera, or when it is absent.
  const capture::Picture* ShownPicture() const;
  const capture::CameraIdentity& Identity() const { return link_.identity; }
  capture::ViewerSettings& Settings() { return settings_; }
  bool RightEyeSaved() const { return stills_.RightEyeSaved(); }
  bool LeftEyeSaved() const { return stills_.LeftEyeSaved(); }
  bool DualCaptureDone() const { return stills_.DualCaptureDone(); }
  const capture::Picture& Still() const { return stills_.Still(); }
  const capture::Picture& DualPanel() const { return stills_.DualPanel(); }
  const capture::PupilRadii& Pupils() const { return stills_.Pupils(); }
  capture::Camera& Device() { return camera_; }

  // The settings dialogs' requests to the loop: set the preview up again from the record
  // before the next frame, or rebuild the still picture and buffers from it.
  void PreviewModeChanged() { previewSetupPending_ = true; }
  void StillModeChanged() { stillSetupPending_ = true; }
  bool PreviewSetupPending() const { return previewSetupPending_; }
  bool StillSetupPending() const { return stillSetupPending_; }

  // Which eyes automatic acquisition collects: only the left, only the right, or (both
  // false) both. Not part of a settings record; the Controls dialog sets it.
  void SetAcquireEyes(bool leftOnly, bool rightOnly) {
    stills_.SetAcquireEyes(leftOnly, rightOnly);
  }
  bool AcquireLeftEyeOnly() const { return stills_.AcquireLeftEyeOnly(); }
  bool AcquireRightEyeOnly() const { return stills_.AcquireRightEyeOnly(); }

  // The two captures the timer step runs: on the button or the space bar, and when the library
  // signals automatic acquisition. Each takes a still, saves its files in the current
  // directory (printing "saved <path>" for each), stops the still stream and shows the texts
  // it leaves; 0 when the still was taken and saved, otherwise 1 or the failing status.
  int CaptureStill();
  int AutoAcquireCapture();

 private:
  void ResetDefaults(int32_t source);
  void CreatePreviewPicture();
  void SetUpPreview();
  void SetUpStill();
  void RestoreMode(const capture::ModeFields& mode, const char* notice);
  void ResetFrameClock();
  void ShowPreviewFrame();
  void ShowCapturedImage();
  void ResumePreview();
  void WaitForButtonRelease();
  void TakeStill();
  void LoseCamera();
  int ShowReport(const capture::CaptureReport& report);
  void SetStatus(StatusField field, const std::string& text);

  capture::Camera& camera_;
  SettingsStore& store_;
  SessionView& view_;
  capture::TickSource now_;
  capture::ViewerSettings settings_;
  capture::CameraLink link_;
  capture::StillCapture stills_;

  bool sourceChangePending_ = true;  // the first open camera gets the whole record
  bool previewSetupPending_ = false;
  bool stillSetupPending_ = false;
  bool livePreview_ = true;
  bool captureRequest_ = false;

  // Per camera, the last preview and still modes the library accepted (the defaults until one
  // was): a refused mode goes back to them.
  std::array<capture::CameraSettings, 2> goodModes_ = {capture::kIrisDefaults,
                                                       capture::kFaceDefaults};

  DisplayMode displayMode_ = DisplayMode::kPreview;
  capture::Picture preview_;
  FrameClock frameClock_;
  std::array<std::string, 2> statusTexts_;  // as the view shows them, by StatusField
  uint32_t statusRefreshedAt_ = 0;
  bool statusRefreshDue_ = true;  // the first frame of a preview shows its texts at once
};

}  // namespace talmira
