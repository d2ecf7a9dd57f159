// The Controls dialog without its widgets: every image, illumination, flash, audio and
// acquisition control of the active camera. Each change reaches the record and the camera at
// once; Cancel puts the record back as it was at opening and sends it again. The dialog's
// widgets show the state kept here and forward what the user does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shutter_table.h"
#include "viewer_session.h"

namespace talmira {

enum class Slider {
  kBrightness,
  kSaturation,
  kSharpness,
  kContrast,
  kGamma,
  kShutter,
  kBlueBalance,
  kRedBalance,
  kCompressionQuality,
  kIrIllumination,
  kFlashIllumination,
  kWhiteIllumination,
  kHoldTime,
  kAudioVolume,
  kCount
};

// How a slider position maps to its field and its edit's text.
enum class SliderScale {
  kHalves,     // 0..100 shown, field = p * 5 / 2
  kPlain,      // field = p, shown as is
  kContrast,   // field = p, shown as p - 128
  kGamma,      // field = p, shown as (p + 100) / 100 with two decimals
  kShutter,    // a step of the shutter table, shown as "1/x"
  kHoldTime,   // field = p * 10, shown as is
};

struct SliderRow {
  const char* labelId;
  const char* sliderId;
  const char* editId;
  const char* label;
  int maximum;  // the shutter's comes from its step table
  SliderScale scale;
  int32_t capture::CameraSettings::*field;
  uint32_t control;
};
extern const SliderRow kSliderRows[static_cast<int>(Slider::kCount)];

enum class Box {
  kLedAuto,
  kLedRed,
  kLedGreen,
  kLedBlue,
  kSequenced,
  kCrossIllumination,
  k60Hz,
  kMirror,
  kInvert,
  kCompressedTx,
  kAutoWhiteBalance,
  kOverlay,
  kDefectCorrection,
  kAutoPlayAudio,
  kVivora,
  kCount
};

struct BoxRow {
  const char* id;
  const char* text;
  int32_t capture::CameraSettings::*field;  // null for the LED boxes, which make one value together
  uint32_t control;                // 0: nothing is sent
};
extern const BoxRow kBoxRows[static_cast<int>(Box::kCount)];

// A radio group: ids and texts in the order of the values they choose.
struct RadioRow {
  const char* id;
  const char* text;
};
extern const RadioRow kAgcRadios[4];
extern const RadioRow kFlashModeRadios[3];
extern const RadioRow kAutoAcquireRadios[4];

enum class AutoAcquireChoice { kOff, kLeftEye, kRightEye, kBothEyes, kNone };

struct SliderView {
  int maximum;
  int position;
  std::string text;
};

class ControlsEditor {
 public:
  explicit ControlsEditor(ViewerSession& session);

  // Takes the active record and its backup and sets everything up from it (reading the
  // camera's shutter rate). False for a video source that is neither camera: the dialog
  // then does not open.
  bool Open();
  const char* Caption() const;
  bool Iris() const { return session_.Settings().VideoSource == capture::kIrisCamera; }

  void MoveSlider(Slider slider, int position);
  void SetBox(Box box, bool checked);
  void ChooseAgc(int32_t mode);
  void ChooseFlashMode(int32_t mode);
  void ChooseAutoAcquire(AutoAcquireChoice choice);
  void PlayAudio();
  // The capture button: the space bar's toggle of the main window, and its new label.
  void CaptureButton();
  // Once a second: what the camera's automatic shutter, infrared and white balance did.
  void Tick();
  // The record as it was at opening, sent to the camera again; the preview restarts.
  void Cancel();

  const SliderView& View(Slider slider) const { return sliders_[Index(slider)]; }
  bool Enabled(Slider slider) const;
  bool Checked(Box box) const { return checked_[Index(box)]; }
  bool Enabled(Box box) const;
  // The checked radio of each group: its value, or -1 when the record's value has no radio.
  int32_t AgcChoice() const;
  int32_t FlashModeChoice() const;
  AutoAcquireChoice AutoAcquireChoiceShown() const { return autoAcquire_; }
  bool FlashModeEnabled() const { return !Iris(); }
  bool AutoAcquireEnabled() const { return Iris(); }
  bool DualIrisEnabled() const { return Iris(); }
  const char* CaptureLabel() const;

  const std::vector<int32_t>& ShutterSteps() const { return steps_; }
  capture::CameraSettings& Record() { return *record_; }

 private:
  template <typename E>
  static int Index(E e) {
    return static_cast<int>(e);
  }
  void ShowSliderFromRecord(Slider slider);
  void ShowSlider(Slider slider, int position, std::string text);
  void SetUpShutter();
  void ShowShutterStep(int index);
  void StoreLed();

  ViewerSession& session_;
  capture::Camera& camera_;
  capture::CameraSettings* record_ = nullptr;
  capture::CameraSettings backup_{};
  std::vector<int32_t> steps_;
  std::array<SliderView, static_cast<int>(Slider::kCount)> sliders_{};
  std::array<bool, static_cast<int>(Box::kCount)> checked_{};
  AutoAcquireChoice autoAcquire_ = AutoAcquireChoice::kNone;
  bool shownLive_ = false;
};

}  // namespace talmira
