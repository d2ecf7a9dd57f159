// The dual-strip stills: both iris pictures cut out of the strip by the library, saved as their
// own files and placed side by side in the dual panel; the button capture also keeps the strip
// and a diagnostic copy with the found eyes drawn in, the automatic capture collects the
// required eyes over as many captures as it takes. When the settings ask, the eyes of each
// capture also go into one iris record under their pictures' stem.
#include <sys/stat.h>

#include <chrono>

#include "files/still_files.h"
#include "records/eye_record.h"
#include "records/record_file.h"
#include "stills/copy_rows.h"
#include "stills/drawing.h"
#include "stills/still_capture.h"

namespace capture {

namespace {

constexpr uint8_t kWhite = 255;
constexpr uint8_t kBlack = 0;

// Where an eye's picture goes in the dual panel: 4 rows up and 4 columns in, 4 columns between
// the pictures. The subject's right eye is shown on the panel's left, as the strip shows it.
size_t PanelOffset(const EyeSide& eye) {
  return 4 * kDualPanelWidth + (eye.Right() ? 4 : 648);
}

// Pupil and iris circles, white and dotted, and the cut area, black and dashed, in the strip.
void DrawEyeMarks(Picture& strip, const EyeResult& eye) {
  DrawCircle(strip, eye.CropX + eye.PupilX, eye.CropY + eye.PupilY, eye.PupilRadius, kWhite,
             LineStyle::kDotted);
  DrawCircle(strip, eye.CropX + eye.IrisX, eye.CropY + eye.IrisY, eye.IrisRadius, kWhite,
             LineStyle::kDotted);
  DrawRectangle(strip, eye.CropX, eye.CropY, eye.CropX + kIrisWidth - 1,
                eye.CropY + kIrisHeight - 1, kBlack, LineStyle::kDashed);
}

// Keeps the first failure: a later save that works does not hide an earlier one that did not.
void KeepFailure(int32_t& result, int32_t status) {
  if (result == OC_SUCCESS) result = status;
}

}  // namespace

DualIrisRequest StillCapture::IrisRequest(bool right, bool left) {
  return MakeIrisRequest(
      still_, right && rightIrisImage_.size() == kIrisImageBytes ? rightIrisImage_.data() : nullptr,
      left && leftIrisImage_.size() == kIrisImageBytes ? leftIrisImage_.data() : nullptr);
}

int StillCapture::SaveEye(const EyeSide& eye) {
  const std::vector<uint8_t>& image = eye.Right() ? rightIrisImage_ : leftIrisImage_;
  const int32_t result = NoteFile(SaveIrisPicture(camera_, Stem() + eye.suffix, image.data()));
  // An eye whose file could not be written counts as not taken: the next capture tries again.
  if (result != OC_SUCCESS) return result;
  if (dualPanel_.BitsSize() == static_cast<uint32_t>(kDualPanelWidth) * kDualPanelHeight)
    CopyRows(dualPanel_.Bits() + PanelOffset(eye), image.data(), kDualPanelWidth, kIrisWidth,
             kIrisHeight, 8);
  (eye.Right() ? rightEyeSaved_ : leftEyeSaved_) = true;
  return result;
}

int StillCapture::SaveIrisRecord(const DualIrisRequest& request) {
  if (!settings_.SaveIsoRecords) return OC_SUCCESS;
  const BuiltRecord built = BuildIrisRecord(request, camera_.ReadInt(OC_CONTROL_DISTANCE),
                                            std::chrono::system_clock::now(), RecordOptions{});
  // An automatic capture may take its eyes in more than one strip, each with its own record:
  // the later ones are numbered, so none replaces an earlier one.
  std::string name = Stem() + ".iir";
  struct stat info;
  for (int n = 2; lstat(name.c_str(), &info) == 0; ++n)
    name = Stem() + "_" + std::to_string(n) + ".iir";
  return NoteFile({name, WriteRecordFile(name, built.bytes)});
}

int StillCapture::SaveButtonDualStrip(const CameraSettings& record) {
  DualIrisRequest request = IrisRequest(true, true);
  const bool found = camera_.GetDualIrisImages(&request) == OC_SUCCESS &&
                     (request.RightEye.NotFound == 0 || request.LeftEye.NotFound == 0);
  const int32_t result = found ? SaveDualIris(request) : SaveStill();
  if (record.AudioOutMode == 1) camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  return result;
}

int StillCapture::SaveDualIris(const DualIrisRequest& request) {
  int32_t result = SaveStillAs(Stem() + "_Dual.bmp");
  for (const EyeSide& eye : kEyeSides) {
    const EyeResult& found = request.*eye.result;
    if (found.NotFound != 0) continue;
    KeepFailure(result, SaveEye(eye));
    // The marks stay in the still, so the picture on screen carries them too.
    DrawEyeMarks(still_, found);
  }
  KeepFailure(result, SaveIrisRecord(request));
  KeepFailure(result, SaveStillAs(Stem() + "_Diag.bmp"));
  return result;
}

int StillCapture::CollectEyes(DualIrisRequest& request, bool& allSaved) {
  allSaved = true;
  SaveStill();  // the strip as taken; its own failure does not decide the capture
  request = IrisRequest(!acquireLeftEyeOnly_, !acquireRightEyeOnly_);
  MeasureDistance(false);
  if (camera_.GetDualIrisImages(&request) != OC_SUCCESS ||
      (request.RightEye.NotFound != 0 && request.LeftEye.NotFound != 0)) {
    request.RightEye.NotFound = request.LeftEye.NotFound = 1;
    return 1;
  }
  // An eye saved by an earlier capture since the preview resumed is not saved again.
  if (rightEyeSaved_) request.RightEye.NotFound = 1;
  if (leftEyeSaved_) request.LeftEye.NotFound = 1;

  int32_t result = OC_SUCCESS;
  if (request.RightEye.NotFound == 0) {
    pupils_.rightOff = request.RightEye.PupilRadius;
    KeepFailure(result, SaveEye(kRightEye));
  }
  if (request.LeftEye.NotFound == 0) {
    pupils_.leftOff = request.LeftEye.PupilRadius;
    KeepFailure(result, SaveEye(kLeftEye));
  }
  if (request.RightEye.NotFound == 0 || request.LeftEye.NotFound == 0)
    KeepFailure(result, SaveIrisRecord(request));
  if ((!acquireRightEyeOnly_ && !leftEyeSaved_) || (!acquireLeftEyeOnly_ && !rightEyeSaved_)) {
    allSaved = false;
    return result != OC_SUCCESS ? result : 1;
  }
  dualCaptureDone_ = true;
  return result;
}

}  // namespace capture
