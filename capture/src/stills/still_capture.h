// Stills of the active settings record: the still mode is set up, the flash awaited, the still
// taken (whole, compressed, or as two half-width exposures), its files written in the current
// directory, and the camera handed back with the still stream stopped. A dual strip also gives
// both iris pictures, placed side by side in the dual panel: the button capture keeps the strip
// and a diagnostic copy with the found eyes marked, the automatic capture collects the wanted
// eyes over as many captures as it takes and, when the record asks, checks them for liveness.
// What a capture leaves for the user (files, texts) comes back to the program to show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/still_files.h"
#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "stills/capture_texts.h"
#include "stills/iris_pictures.h"
#include "stills/picture.h"

namespace capture {

// A millisecond tick count that wraps; tests put a clock of their own in its place.
using TickSource = std::function<uint32_t()>;
uint32_t SteadyTicks();

inline constexpr int32_t kDualPanelWidth = 1292;
inline constexpr int32_t kDualPanelHeight = 488;

// One line for the dual panel's text band, centred in the 300 pixels from column x: black, or
// red when `black` is false.
struct PanelText {
  int32_t x;
  std::string text;
  bool black;
};

// What a capture leaves for the user besides its pictures.
struct CaptureReport {
  // 0 when the still was taken and saved, otherwise 1 or the failing status.
  int32_t result = 1;
  // Every file written or tried, in order, with its writer's answer.
  std::vector<SavedFile> files;
  // The status bar's distance field, when the capture measured the subject.
  std::optional<std::string> distanceText;
  // The liveness check's messages.
  std::vector<PanelText> panelTexts;
};

class StillCapture {
 public:
  StillCapture(Camera& camera, ViewerSettings& settings, TickSource now = SteadyTicks);

  // The dual panel, blank, and a buffer for each eye's picture; false when that memory cannot
  // be had.
  bool MakeDualIrisBuffers();
  // The still picture and its buffers for the active record's still mode: a compressed still
  // is shown decompressed in the preview format. 0, or 1 when the mode has no size or the
  // memory cannot be had (the still is then absent).
  int CreateStillPicture();
  // Frees every picture and buffer.
  void Release();

  // The button capture: a still, saved; a dual strip also gives its iris pictures and marks.
  CaptureReport CaptureStill();
  // The capture when the library signals automatic acquisition: a dual strip saves the wanted
  // eyes not saved yet and, once all are in, checks liveness when the record asks for it.
  CaptureReport AutoAcquireCapture();

  // A new round of dual captures: every eye is wanted again and, on the iris camera, the dual
  // panel is blank.
  void ForgetEyes();

  // Which eyes automatic acquisition collects: only the left, only the right, or (both false)
  // both. Not part of a settings record.
  void SetAcquireEyes(bool leftOnly, bool rightOnly) {
    acquireLeftEyeOnly_ = leftOnly;
    acquireRightEyeOnly_ = rightOnly;
  }
  bool AcquireLeftEyeOnly() const { return acquireLeftEyeOnly_; }
  bool AcquireRightEyeOnly() const { return acquireRightEyeOnly_; }

  const Picture& Still() const { return still_; }
  Picture& DualPanel() { return dualPanel_; }
  const Picture& DualPanel() const { return dualPanel_; }
  bool RightEyeSaved() const { return rightEyeSaved_; }
  bool LeftEyeSaved() const { return leftEyeSaved_; }
  // The last automatic capture brought in every wanted eye: the dual panel is its picture.
  bool DualCaptureDone() const { return dualCaptureDone_; }
  const PupilRadii& Pupils() const { return pupils_; }

 private:
  // Still captures (still_capture.cpp).
  int WaitForFlash();
  int CaptureCompressed(const CameraSettings& record);
  int AcquireStill(const CameraSettings& record);
  int CaptureSequencedHalves(const CameraSettings& record);
  int SaveStill();
  int SaveStillAs(const std::string& name);
  int SaveStillJpeg(uint32_t frameBytes);
  int NoteFile(const SavedFile& file);
  CaptureReport TakeReport(int32_t result);

  // Dual iris pictures (dual_iris_capture.cpp).
  DualIrisRequest IrisRequest(bool right, bool left);
  int SaveButtonDualStrip(const CameraSettings& record);
  int SaveDualIris(const DualIrisRequest& request);
  int CollectEyes(DualIrisRequest& request, bool& allSaved);
  int SaveEye(const EyeSide& eye, const std::string& stamp);
  int SaveIrisRecord(const DualIrisRequest& request, const std::string& stamp);

  // The liveness check and the texts it leaves (vivora_check.cpp).
  void VivoraCheck(const CameraSettings& record, const DualIrisRequest& first);
  void AddPanelText(int32_t x, const std::string& text);
  void MeasureDistance(bool withPupils);

  Camera& camera_;
  ViewerSettings& settings_;
  TickSource now_;

  Picture still_;
  Picture dualPanel_;
  std::vector<uint8_t> mjpegBuffer_;
  std::vector<uint8_t> halfBuffer_;
  std::vector<uint8_t> leftIrisImage_;
  std::vector<uint8_t> rightIrisImage_;

  bool dualCaptureDone_ = false;
  bool rightEyeSaved_ = false;
  bool leftEyeSaved_ = false;
  bool acquireLeftEyeOnly_ = false;
  bool acquireRightEyeOnly_ = false;
  PupilRadii pupils_;
  CaptureReport report_;  // the capture under way
};

}  // namespace capture
