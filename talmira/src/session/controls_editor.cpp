// The Controls dialog's behaviour.
#include "controls_editor.h"

#include "app_strings.h"

#include <algorithm>
#include <cstdio>

namespace talmira {

using capture::CameraSettings;

using S = CameraSettings;

// Edits the active camera's record in place and passes changes on to the camera as they are made,
// while a copy taken at opening lets Cancel go back. Open has to succeed first, because moves,
// ticks and Cancel dereference the record it sets. The slider and box tables are indexed by their
// enumerations, so a row's place must match its enumerator. User actions write record, view and
// camera; Tick goes the other way and brings in values the camera has chosen itself.
const SliderRow kSliderRows[static_cast<int>(Slider::kCount)] = {
    {"1014", "1004", "1005", "Brightness:", 100, SliderScale::kHalves, &S::Brightness,
     OC_CONTROL_BRIGHTNESS},
    {"1015", "1006", "1016", "Saturation:", 100, SliderScale::kHalves, &S::Saturation,
     OC_CONTROL_SATURATION},
    {"1024", "1007", "1017", "Sharpness:", 100, SliderScale::kHalves, &S::Sharpness,
     OC_CONTROL_SHARPNESS},
    {"1025", "1008", "1018", "Contrast:", 255, SliderScale::kContrast, &S::Contrast,
     OC_CONTROL_CONTRAST},
    {"1026", "1009", "1019", "Gamma:", 255, SliderScale::kGamma, &S::Gamma, OC_CONTROL_GAMMA},
    {"1027", "1010", "1020", "Shutter:", 0, SliderScale::kShutter, &S::Shutter,
     OC_CONTROL_SHUTTER},
    {"1028", "1011", "1021", "Blue Balance:", 100, SliderScale::kHalves, &S::BlueBalance,
     OC_CONTROL_BLUE_BALANCE},
    {"1030", "1012", "1022", "Red Balance:", 100, SliderScale::kHalves, &S::RedBalance,
     OC_CONTROL_RED_BALANCE},
    {"1029", "1013", "1023", "Compression Quality:", 100, SliderScale::kPlain,
     &S::CompressionQuality, OC_CONTROL_COMPRESSION_QUALITY},
    {"1031", "1032", "1033", "IR Illumination:", 31, SliderScale::kPlain, &S::IrIllumination,
     OC_CONTROL_IR_ILLUMINATION},
    {"1045", "1046", "1048", "Flash Illumination:", 255, SliderScale::kPlain,
     &S::FlashIllumination, OC_CONTROL_FLASH_ILLUMINATION},
    {"1054", "1055", "1056", "White Illumination:", 255, SliderScale::kPlain,
     &S::WhiteIllumination, OC_CONTROL_WHITE_ILLUMINATION},
    {"1049", "1050", "1053", "Auto Acquire Hold Time:", 300, SliderScale::kHoldTime,
     &S::AutoAcquireHoldTime, OC_CONTROL_AUTO_ACQUIRE_HOLD_TIME},
    {"1057", "1058", "1059", "Audio Out Volume:", 100, SliderScale::kHalves, &S::AudioOutVolume,
     OC_CONTROL_AUDIO_OUT_VOLUME},
};

// A null field marks the LED boxes, whose four states share the one RgbLed value and go through
// StoreLed. A control of 0 means that SetBox stores the field without sending it through the row;
// some of those boxes have a step of their own there.
const BoxRow kBoxRows[static_cast<int>(Box::kCount)] = {
    {"1094", "Auto", nullptr, OC_CONTROL_RGB_LED},
    {"1095", "Red", nullptr, OC_CONTROL_RGB_LED},
    {"1096", "Green", nullptr, OC_CONTROL_RGB_LED},
    {"1097", "Blue", nullptr, OC_CONTROL_RGB_LED},
    {"1098", "Sequenced", &S::CaptureSequenced, 0},
    {"1099", "Cross Illumination", &S::CaptureCrossIllumination, 0},
    {"1044", "60 Hz", &S::FlickerFrequency, OC_CONTROL_FLICKER_FREQUENCY},
    {"1041", "Mirror", &S::Mirror, OC_CONTROL_MIRROR},
    {"1042", "Invert", &S::Invert, OC_CONTROL_INVERT},
    {"1047", "Compressed Transfer", &S::CompressedTx, 0},
    {"1061", "Auto White Balance", &S::WhiteBalance, OC_CONTROL_WHITE_BALANCE},
    {"1052", "Preview Overlay", &S::Overlay, OC_CONTROL_OVERLAY},
    {"1060", "Defective Pixel Correction", &S::DefectivePixelCorrection,
     OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION},
    {"1082", "Auto Play Capture Audio", &S::AudioOutMode, OC_CONTROL_AUDIO_OUT_MODE},
    {"1083", "Vivora Detection", &S::VivoraDetection, 0},
};

// Four entries for the four modes AgcChoice accepts, 0 to 3, with Off as 0. The ids do not ascend
// in this order, so they cannot be used to work out a mode.
const RadioRow kAgcRadios[4] = {
    {"1034", "Off"}, {"1037", "Average"}, {"1035", "Center"}, {"1036", "Peak"}};
const RadioRow kFlashModeRadios[3] = {{"1064", "Manual"}, {"1065", "Semi-Auto"}, {"1066", "Auto"}};
const RadioRow kAutoAcquireRadios[4] = {
    {"1103", "Off"}, {"1104", "Left Eye"}, {"1105", "Right Eye"}, {"1106", "Both Eyes"}};

namespace {

// Everything Cancel sends back, in the order the camera gets it.
constexpr struct {
  uint32_t control;
  int32_t CameraSettings::*field;
} kCancelOrder[] = {
    {OC_CONTROL_AGC, &S::Agc},
    {OC_CONTROL_BLUE_BALANCE, &S::BlueBalance},
    {OC_CONTROL_BRIGHTNESS, &S::Brightness},
    {OC_CONTROL_COMPRESSED_TX, &S::CompressedTx},
    {OC_CONTROL_COMPRESSION_QUALITY, &S::CompressionQuality},
    {OC_CONTROL_CONTRAST, &S::Contrast},
    {OC_CONTROL_FLICKER_FREQUENCY, &S::FlickerFrequency},
    {OC_CONTROL_GAMMA, &S::Gamma},
    {OC_CONTROL_INVERT, &S::Invert},
    {OC_CONTROL_MIRROR, &S::Mirror},
    {OC_CONTROL_RED_BALANCE, &S::RedBalance},
    {OC_CONTROL_SATURATION, &S::Saturation},
    {OC_CONTROL_SHARPNESS, &S::Sharpness},
    {OC_CONTROL_WHITE_BALANCE, &S::WhiteBalance},
    {OC_CONTROL_AUDIO_OUT_VOLUME, &S::AudioOutVolume},
    {OC_CONTROL_AUDIO_OUT_MODE, &S::AudioOutMode},
    {OC_CONTROL_AUTO_ACQUIRE, &S::AutoAcquire},
    {OC_CONTROL_AUTO_ACQUIRE_HOLD_TIME, &S::AutoAcquireHoldTime},
    {OC_CONTROL_FLASH_ILLUMINATION, &S::FlashIllumination},
    {OC_CONTROL_FLASH_MODE, &S::FlashMode},
    {OC_CONTROL_IR_ILLUMINATION, &S::IrIllumination},
    {OC_CONTROL_OVERLAY, &S::Overlay},
    {OC_CONTROL_RGB_LED, &S::RgbLed},
    {OC_CONTROL_WHITE_ILLUMINATION, &S::WhiteIllumination},
    {OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION, &S::DefectivePixelCorrection},
};

// A bit above the colour bits 1, 2 and 4. StoreLed stores it alone, never together with a colour.
constexpr int32_t kLedAutomatic = 8;
constexpr int32_t kFlashAutomatic = 2;
constexpr int32_t kCrossIlluminationLeds = 7;
constexpr int32_t kPreviewLeds = 3;

// The record's values are signed words the camera reads as unsigned; the dialog's arithmetic
// is unsigned like the camera's.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

std::string Number(int32_t v) { return std::to_string(v); }

// The stored value is hundredths above 1.00: 0 gives 1.00, 5 gives 1.05, 120 gives 2.20 and the
// slider's end, 255, gives 3.55.
std::string GammaText(uint32_t p) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", static_cast<int32_t>((p + 100) / 100),
                static_cast<int32_t>((p + 100) % 100));
  return text;
}

std::string ExposureText(int32_t x) { return "1/" + std::to_string(x); }

}  // namespace

ControlsEditor::ControlsEditor(ViewerSession& session)
    : session_(session), camera_(session.Device()) {}

// Returns false when the session has no active record; the editor must not be used then, as
// record_ is null. On success the view is filled from the record.
bool ControlsEditor::Open() {
  record_ = session_.Settings().Active();
  if (!record_) return false;
  // The copy has to come before SetUpShutter, which writes the shutter rate and value into the
  // record; taken later, it would no longer hold what was stored.
  backup_ = *record_;
  for (int i = 0; i < Index(Slider::kCount); ++i) ShowSliderFromRecord(static_cast<Slider>(i));
  // Has to follow the loop, which gives the shutter slider the table's maximum of 0; this replaces
  // it with the index of the last step.
  SetUpShutter();
  for (int i = 0; i < Index(Box::kCount); ++i) {
    const BoxRow& row = kBoxRows[i];
    // Only the value 1 shows as checked. The field itself is not touched, so another stored value
    // survives until the box is used.
    if (row.field) checked_[i] = record_->*row.field == 1;
  }
  const int32_t led = record_->RgbLed;
  checked_[Index(Box::kLedAuto)] = (led & kLedAutomatic) != 0;
  // The automatic bit hides the colours: 9 shows Auto alone, while 5 shows Red and Blue.
  const bool colours = !checked_[Index(Box::kLedAuto)];
  checked_[Index(Box::kLedRed)] = colours && (led & 1);
  checked_[Index(Box::kLedGreen)] = colours && (led & 2);
  checked_[Index(Box::kLedBlue)] = colours && (led & 4);

  // Stays kNone unless this is the iris camera. The record only says whether acquisition is on;
  // which eye is wanted is asked of the session, and when neither eye is exclusive the choice is
  // both.
  autoAcquire_ = AutoAcquireChoice::kNone;
  if (Iris()) {
    if (record_->AutoAcquire == 0)
      autoAcquire_ = AutoAcquireChoice::kOff;
    else if (session_.AcquireRightEyeOnly())
      autoAcquire_ = AutoAcquireChoice::kRightEye;
    else if (session_.AcquireLeftEyeOnly())
      autoAcquire_ = AutoAcquireChoice::kLeftEye;
    else
      autoAcquire_ = AutoAcquireChoice::kBothEyes;
  }
  shownLive_ = session_.LivePreview();
  return true;
}

const char* ControlsEditor::Caption() const {
  return Iris() ? "Iris Camera Controls" : "Face Camera Controls";
}

// Changes the view only. Tick relies on this to show the camera's readings without storing them.
void ControlsEditor::ShowSlider(Slider slider, int position, std::string text) {
  SliderView& view = sliders_[Index(slider)];
  view.position = position;
  view.text = std::move(text);
}

// Position and text at opening: the field in the same scale a move shows it in (the hold
// time as stored, which a move rounds to tens).
void ControlsEditor::ShowSliderFromRecord(Slider slider) {
  const SliderRow& row = kSliderRows[Index(slider)];
  SliderView& view = sliders_[Index(slider)];
  view.maximum = row.maximum;
  const int32_t field = record_->*row.field;
  switch (row.scale) {
    case SliderScale::kHalves: {
      // Fields 0 to 250 map to positions 0 to 100. Dividing first rounds down to an even position:
      // 128 gives 25 * 2 = 50, the same as 125.
      const auto p = static_cast<int32_t>(U(field) / 5 * 2);
      ShowSlider(slider, p, Number(p));
      break;
    }
    case SliderScale::kPlain:
      ShowSlider(slider, field, Number(field));
      break;
    case SliderScale::kContrast:
      // The position keeps the stored 0 to 255, while the text is centred on 128 and runs from
      // -128 to 127.
      ShowSlider(slider, field, Number(field - 128));
      break;
    case SliderScale::kGamma:
      ShowSlider(slider, field, GammaText(U(field)));
      break;
    case SliderScale::kHoldTime:
      ShowSlider(slider, static_cast<int32_t>(U(field) / 10), Number(field));
      break;
    case SliderScale::kShutter:
      break;  // SetUpShutter
  }
}

// Each scale turns the position into the field's units, shows it, and leaves the sending to the
// common last line. Apart from the shutter's, positions are not range checked here, so they have
// to lie within the slider's range.
void ControlsEditor::MoveSlider(Slider slider, int p) {
  const SliderRow& row = kSliderRows[Index(slider)];
  CameraSettings& r = *record_;
  switch (row.scale) {
    case SliderScale::kHalves:
      // Multiplying first keeps the half step until the final rounding: 50 gives 125, and 51 gives
      // 255 / 2 = 127. At the next opening 127 maps to position 50, so an odd position comes back
      // one lower.
      r.*row.field = static_cast<int32_t>(U(p) * 5 / 2);
      ShowSlider(slider, p, Number(p));
      break;
    case SliderScale::kPlain:
      r.*row.field = p;
      ShowSlider(slider, p, Number(p));
      break;
    case SliderScale::kContrast:
      r.*row.field = p;
      ShowSlider(slider, p, Number(p - 128));
      break;
    case SliderScale::kGamma:
      r.*row.field = p;
      ShowSlider(slider, p, GammaText(U(p)));
      break;
    case SliderScale::kHoldTime:
      r.*row.field = p * 10;
      ShowSlider(slider, p, Number(p * 10));
      break;
    case SliderScale::kShutter: {
      // No step there (an empty table): the shutter stays as it is.
      if (p < 0 || p >= static_cast<int>(steps_.size())) return;
      const int32_t x = steps_[p];
      r.ShutterFrequency = x;
      // The shutter value is the rate divided by the exposure's denominator: a rate of 60000 at
      // 1/100 gives 600. A larger denominator, a shorter exposure, thus means a smaller value.
      r.Shutter = static_cast<int32_t>(U(r.ShutterRate) / U(x));
      ShowSlider(slider, p, ExposureText(x));
      break;
    }
  }
  // Sends the field as just stored, not the slider position. The shutter case that finds no step
  // returns earlier, so nothing is sent for it.
  camera_.SetControl(row.control, r.*row.field);
}

// Takes the rate from the camera and recomputes the shutter value so that the exposure is kept: at
// 1/60, a rate of 30000 gives 500 and one of 36000 gives 600. It changes the record and the view
// only; a caller that wants the camera to use the new value has to send it.
void ControlsEditor::SetUpShutter() {
  CameraSettings& r = *record_;
  r.ShutterRate = camera_.ReadInt(OC_CONTROL_SHUTTER_RATE);
  // Without an exposure to divide by, the shutter value stays as it is.
  if (r.ShutterFrequency != 0)
    r.Shutter = static_cast<int32_t>(U(r.ShutterRate) / U(r.ShutterFrequency));
  steps_ = BuildShutterSteps(r.ShutterRate);
  SliderView& view = sliders_[Index(Slider::kShutter)];
  // An empty table would make the maximum -1, so it is held at 0.
  view.maximum = std::max(static_cast<int>(steps_.size()) - 1, 0);
  ShowShutterStep(FirstStepNotBelow(steps_, U(r.ShutterFrequency)));
}

// Shows a step of the table on the Shutter slider; an index past the table (no step reaches
// the exposure) shows the table's last step, where the slider stops.
void ControlsEditor::ShowShutterStep(int index) {
  // This test has to come first: with no steps, the clamp below would produce index -1.
  if (steps_.empty()) {
    ShowSlider(Slider::kShutter, 0, "");
    return;
  }
  index = std::min(index, static_cast<int>(steps_.size()) - 1);
  ShowSlider(Slider::kShutter, index, ExposureText(steps_[index]));
}

// Worked out from the record at each call, so the answer can change after a change of gain
// control, white balance, compressed transfer or flash mode. Shutter and IR sliders are locked
// while gain control is on, when Tick shows the camera's own values on them.
bool ControlsEditor::Enabled(Slider slider) const {
  const CameraSettings& r = *record_;
  switch (slider) {
    case Slider::kSaturation:
      return !Iris();
    case Slider::kBlueBalance:
    case Slider::kRedBalance:
      return !Iris() && r.WhiteBalance != 1;
    case Slider::kShutter:
      return r.Agc == 0;
    case Slider::kIrIllumination:
      return Iris() && r.Agc == 0;
    case Slider::kHoldTime:
      return Iris();
    case Slider::kCompressionQuality:
      return r.CompressedTx == 1;
    case Slider::kFlashIllumination:
      return r.FlashMode != kFlashAutomatic;
    default:
      return true;
  }
}

// The colour boxes follow the Auto box as shown, so SetBox has to update checked_ for the answer
// to be current.
bool ControlsEditor::Enabled(Box box) const {
  switch (box) {
    case Box::kLedRed:
    case Box::kLedGreen:
    case Box::kLedBlue:
      return !checked_[Index(Box::kLedAuto)];
    case Box::kSequenced:
    case Box::kCrossIllumination:
      return Iris();
    case Box::kAutoWhiteBalance:
      return !Iris();
    default:
      return true;
  }
}

void ControlsEditor::SetBox(Box box, bool checked) {
  checked_[Index(box)] = checked;
  const BoxRow& row = kBoxRows[Index(box)];
  CameraSettings& r = *record_;
  // The LED boxes have no field of their own. StoreLed builds the shared value from checked_,
  // which is why the new state was entered there first.
  if (!row.field) {
    StoreLed();
    return;
  }
  r.*row.field = checked ? 1 : 0;
  if (row.control) camera_.SetControl(row.control, r.*row.field);
  switch (box) {
    case Box::k60Hz:
      // The new flicker setting has already been sent, so the rate read here is the one the camera
      // reports under it. The recomputed shutter is sent only with gain control off.
      SetUpShutter();
      if (r.Agc == 0) camera_.SetControl(OC_CONTROL_SHUTTER, r.Shutter);
      break;
    case Box::kCompressedTx:
      session_.PreviewModeChanged();  // the stream restarts in the new transfer mode
      break;
    case Box::kCrossIllumination:
      // Outside live preview the choice is only kept in the record, and no illumination mode is
      // sent from here.
      if (session_.LivePreview())
        camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE,
                           checked ? kCrossIlluminationLeds : kPreviewLeds);
      break;
    default:
      break;
  }
}

// Adds the colour bits: Red and Blue give 1 + 4 = 5, no colour gives 0. Auto also clears the
// colour boxes, so unchecking it afterwards stores 0 and does not bring back the earlier colours.
void ControlsEditor::StoreLed() {
  auto& c = checked_;
  if (c[Index(Box::kLedAuto)]) {
    c[Index(Box::kLedRed)] = c[Index(Box::kLedGreen)] = c[Index(Box::kLedBlue)] = false;
    record_->RgbLed = kLedAutomatic;
  } else {
    record_->RgbLed = (c[Index(Box::kLedRed)] ? 1 : 0) + (c[Index(Box::kLedGreen)] ? 2 : 0) +
                      (c[Index(Box::kLedBlue)] ? 4 : 0);
  }
  camera_.SetControl(OC_CONTROL_RGB_LED, record_->RgbLed);
}

// A stored mode outside 0 to 3 gives -1, meaning no choice, and stays unchanged in the record.
int32_t ControlsEditor::AgcChoice() const {
  const int32_t agc = record_->Agc;
  return agc >= 0 && agc < 4 ? agc : -1;
}

int32_t ControlsEditor::FlashModeChoice() const {
  const int32_t mode = record_->FlashMode;
  return mode >= 0 && mode < 3 ? mode : -1;
}

// Going to mode 0 hands control back to the record, so its shutter and, for the iris camera, its
// IR value are sent again. They are still the user's values, because Tick shows the automatic
// readings without storing them. The mode goes out before these values, so the camera has left
// automatic gain control when they arrive.
void ControlsEditor::ChooseAgc(int32_t mode) {
  CameraSettings& r = *record_;
  r.Agc = mode;
  camera_.SetControl(OC_CONTROL_AGC, mode);
  if (mode != 0) return;
  camera_.SetControl(OC_CONTROL_SHUTTER, r.Shutter);
  // Tick may have moved the slider to the camera's readings; this returns it to the exposure in
  // the record.
  SetUpShutter();
  if (Iris()) {
    camera_.SetControl(OC_CONTROL_IR_ILLUMINATION, r.IrIllumination);
    ShowSliderFromRecord(Slider::kIrIllumination);
  }
}

void ControlsEditor::ChooseFlashMode(int32_t mode) {
  record_->FlashMode = mode;
  camera_.SetControl(OC_CONTROL_FLASH_MODE, mode);
}

// The record gets only on or off, and the eye goes to the session: left is (true, false), right is
// (false, true), both is (false, false). Off leaves the session's eye selection as it was. The
// eyes are set before the control is sent, so acquisition does not start with the previous
// selection.
void ControlsEditor::ChooseAutoAcquire(AutoAcquireChoice choice) {
  autoAcquire_ = choice;
  record_->AutoAcquire = choice == AutoAcquireChoice::kOff ? 0 : 1;
  if (choice == AutoAcquireChoice::kLeftEye) session_.SetAcquireEyes(true, false);
  if (choice == AutoAcquireChoice::kRightEye) session_.SetAcquireEyes(false, true);
  if (choice == AutoAcquireChoice::kBothEyes) session_.SetAcquireEyes(false, false);
  camera_.SetControl(OC_CONTROL_AUTO_ACQUIRE, record_->AutoAcquire);
}

void ControlsEditor::PlayAudio() { camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0); }

void ControlsEditor::CaptureButton() {
  session_.ToggleStill();
  // Asked of the session instead of being flipped here, so the label shows the state the session
  // is really in after the toggle.
  shownLive_ = session_.LivePreview();
}

const char* ControlsEditor::CaptureLabel() const { return CaptureButtonLabel(shownLive_); }

// Shows what the camera has set by itself. Gain control readings reach the view only, but with
// white balance on, the blue and red readings also replace the record's values.
void ControlsEditor::Tick() {
  CameraSettings& r = *record_;
  if (r.Agc != 0) {
    const int32_t shutter = camera_.ReadInt(OC_CONTROL_SHUTTER);
    // A reading of 0 or less is skipped, which also rules out a division by zero. Otherwise the
    // exposure is worked back: rate 60000 and shutter 600 give 100, and the first step not below
    // 100 is shown.
    if (shutter > 0) ShowShutterStep(FirstStepNotBelow(steps_, U(r.ShutterRate) / U(shutter)));
    if (Iris()) {
      const int32_t ir = camera_.ReadInt(OC_CONTROL_IR_ILLUMINATION);
      ShowSlider(Slider::kIrIllumination, ir, Number(ir));
    }
  }
  if (r.WhiteBalance != 0) {
    r.BlueBalance = camera_.ReadInt(OC_CONTROL_BLUE_BALANCE);
    r.RedBalance = camera_.ReadInt(OC_CONTROL_RED_BALANCE);
    ShowSliderFromRecord(Slider::kBlueBalance);
    ShowSliderFromRecord(Slider::kRedBalance);
  }
  shownLive_ = session_.LivePreview();
}

void ControlsEditor::Cancel() {
  CameraSettings& r = *record_;
  // Restores the whole record, including fields with no entry in kCancelOrder, before anything is
  // sent, since the loop reads from it.
  r = backup_;
  for (const auto& entry : kCancelOrder) camera_.SetControl(entry.control, r.*entry.field);
  // The shutter is absent from kCancelOrder because it applies only with gain control off, and the
  // loop has restored that setting by now.
  if (r.Agc == 0) camera_.SetControl(OC_CONTROL_SHUTTER, r.Shutter);
  // The loop sends both balances ahead of the white balance control. With automatic balance off
  // they are sent again, so the camera receives them after that switch too.
  if (r.WhiteBalance == 0) {
    camera_.SetControl(OC_CONTROL_RED_BALANCE, r.RedBalance);
    camera_.SetControl(OC_CONTROL_BLUE_BALANCE, r.BlueBalance);
  }
  // The restored transfer mode may differ from the one in use, so the session is told in every
  // case, without comparing the two.
  session_.PreviewModeChanged();
}

}  // namespace talmira
