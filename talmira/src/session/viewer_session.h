// The viewer's camera logic, free of widgets: the settings records, the capture timer's step
// and its state flags, the pictures the image window shows, and the user's commands (space
// bar, video source, "Load Defaults"). Everything runs on the one user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "camera_setup.h"
#include "capture_texts.h"
#include "frame_clock.h"
#include "picture.h"
#include "session_view.h"
#include "settings_store.h"
#include "viewer_settings.h"

namespace talmira {

struct EyeSide;  // one eye's files, buffer and panel place (dual_iris_capture.cpp)

enum class DisplayMode { kStill = 1, kPreview = 2, kDualPanel = 3 };

// Timer intervals, in milliseconds.
inline constexpr int kStartInterval = 100;
inline constexpr int kLiveInterval = 5;
inline constexpr int kStillShownInterval = 250;
inline constexpr int kNoCameraInterval = 3000;

inline constexpr int32_t kDualPanelWidth = 1292;
inline constexpr int32_t kDualPanelHeight = 488;
inline constexpr size_t kIrisImageBytes = 640 * 480;

class ViewerSession {
 public:
  using TickSource = std::function<uint32_t()>;

  ViewerSession(Camera& camera, SettingsStore& store, SessionView& view,
                TickSource now = SteadyTicks);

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
  const Picture* ShownPicture() const;
  const CameraIdentity& Identity() const { return link_.identity; }
  ViewerSettings& Settings() { return settings_; }
  bool RightEyeSaved() const { return rightEyeSaved_; }
  bool LeftEyeSaved() const { return leftEyeSaved_; }
  bool DualCaptureDone() const { return dualCaptureDone_; }
  const Picture& Still() const { return still_; }
  const Picture& DualPanel() const { return dualPanel_; }
  const PupilRadii& Pupils() const { return pupils_; }
  Camera& Device() { return camera_; }

  // The settings dialogs' requests to the loop: set the preview up again from the record
  // before the next frame, or rebuild the still picture and buffers from it.
  void PreviewModeChanged() { previewSetupPending_ = true; }
  void StillModeChanged() { stillSetupPending_ = true; }
  bool PreviewSetupPending() const { return previewSetupPending_; }
  bool StillSetupPending() const { return stillSetupPending_; }

  // Which eyes automatic acquisition collects: only the left, only the right, or (both
  // false) both. Not part of a settings record; the Controls dialog sets it.
  void SetAcquireEyes(bool leftOnly, bool rightOnly) {
    acquireLeftEyeOnly_ = leftOnly;
    acquireRightEyeOnly_ = rightOnly;
  }
  bool AcquireLeftEyeOnly() const { return acquireLeftEyeOnly_; }
  bool AcquireRightEyeOnly() const { return acquireRightEyeOnly_; }

  // The two captures the timer step runs: on the button or the space bar, and when the library
  // signals automatic acquisition. Each takes a still, saves its files in the current
  // directory (printing "saved <path>" for each) and stops the still stream; 0 when the still
  // was taken and saved, otherwise 1 or the failing status.
  int CaptureStill();
  int AutoAcquireCapture();

  static uint32_t SteadyTicks();

 private:
  void ResetDefaults(int32_t source);
  void CreatePreviewPicture();
  int CreateStillPicture();
  void ResetFrameClock();
  void ShowPreviewFrame();
  void ShowCapturedImage();
  void ResumePreview();
  void WaitForButtonRelease();
  void TakeStill();
  void LoseCamera();

  // Still captures (still_capture.cpp).
  int WaitForFlash();
  int CaptureCompressed(const CameraSettings& record);
  int AcquireStill(const CameraSettings& record);
  int CaptureSequencedHalves(const CameraSettings& record);
  int SaveStill();
  int SaveStillAs(const std::string& name);
  int SaveStillJpeg(uint32_t frameBytes);

  // Dual iris pictures (dual_iris_capture.cpp).
  DualIrisRequest IrisRequest(bool right, bool left);
  int SaveButtonDualStrip(const CameraSettings& record);
  int SaveDualIris(const DualIrisRequest& request);
  int CollectEyes(DualIrisRequest& request, bool& allSaved);
  int SaveEye(const EyeSide& eye, const std::string& stamp);

  // The liveness check and the texts it leaves (vivora_check.cpp).
  void VivoraCheck(const CameraSettings& record, const DualIrisRequest& first);
  void DrawPanelText(int32_t x, const std::string& text);
  void ShowDistanceStatus(bool withPupils);

  Camera& camera_;
  SettingsStore& store_;
  SessionView& view_;
  TickSource now_;
  ViewerSettings settings_;
  CameraLink link_;

  bool sourceChangePending_ = true;  // the first open camera gets the whole record
  bool previewSetupPending_ = false;
  bool stillSetupPending_ = false;
  bool livePreview_ = true;
  bool captureRequest_ = false;

  DisplayMode displayMode_ = DisplayMode::kPreview;
  Picture preview_;
  Picture still_;
  Picture dualPanel_;
  std::vector<uint8_t> mjpegBuffer_;
  std::vector<uint8_t> halfBuffer_;
  std::vector<uint8_t> leftIrisImage_;
  std::vector<uint8_t> rightIrisImage_;
  FrameClock frameClock_;

  bool dualCaptureDone_ = false;
  bool rightEyeSaved_ = false;
  bool leftEyeSaved_ = false;
  bool acquireLeftEyeOnly_ = false;
  bool acquireRightEyeOnly_ = false;
  PupilRadii pupils_;
};

}  // namespace talmira
