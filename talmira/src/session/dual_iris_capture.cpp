// The dual-strip stills: both iris pictures cut out of the strip by the library, saved as their
// own files and placed side by side in the dual panel; the button capture also keeps the strip
// and a diagnostic copy with the found eyes drawn in, the automatic capture collects the
// required eyes over as many captures as it takes.
#include <ctime>

#include "copy_rows.h"
#include "drawing.h"
#include "iris_pictures.h"
#include "still_files.h"
#include "viewer_session.h"

namespace talmira {

namespace {

constexpr uint8_t kWhite = 255;
constexpr uint8_t kBlack = 0;

}  // namespace

// The subject's right eye is seen in the strip's left half and shown on the panel's left.
struct EyeSide {
  bool right;
  const char* suffix;
  EyeResult DualIrisRequest::*result;
  size_t panelOffset;  // 4 rows up and 4 columns in, 4 columns between the pictures
};

namespace {

const EyeSide kRightEye = {true, kRightIrisSuffix, &DualIrisRequest::RightEye,
                           4 * kDualPanelWidth + 4};
const EyeSide kLeftEye = {false, kLeftIrisSuffix, &DualIrisRequest::LeftEye,
                          4 * kDualPanelWidth + 648};
const EyeSide* const kEyes[] = {&kRightEye, &kLeftEye};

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

DualIrisRequest ViewerSession::IrisRequest(bool right, bool left) {
  return MakeIrisRequest(
      still_, right && rightIrisImage_.size() == kIrisImageBytes ? rightIrisImage_.data() : nullptr,
      left && leftIrisImage_.size() == kIrisImageBytes ? leftIrisImage_.data() : nullptr);
}

int ViewerSession::SaveEye(const EyeSide& eye, const std::string& stamp) {
  const std::vector<uint8_t>& image = eye.right ? rightIrisImage_ : leftIrisImage_;
  const SavedFile file = SaveIrisPicture(camera_, "Iris", stamp, eye.suffix, image.data());
  ReportSaved(file.path, file.status);
  const int32_t result = file.status;
  // An eye whose file could not be written counts as not taken: the next capture tries again.
  if (result != OC_SUCCESS) return result;
  if (dualPanel_.BitsSize() == static_cast<uint32_t>(kDualPanelWidth) * kDualPanelHeight)
    CopyRows(dualPanel_.Bits() + eye.panelOffset, image.data(), kDualPanelWidth, kIrisWidth,
             kIrisHeight, 8);
  (eye.right ? rightEyeSaved_ : leftEyeSaved_) = true;
  return result;
}

int ViewerSession::SaveButtonDualStrip(const CameraSettings& record) {
  DualIrisRequest request = IrisRequest(true, true);
  const bool found = camera_.GetDualIrisImages(&request) == OC_SUCCESS &&
                     (request.RightEye.NotFound == 0 || request.LeftEye.NotFound == 0);
  const int32_t result = found ? SaveDualIris(request) : SaveStill();
  if (record.AudioOutMode == 1) camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  return result;
}

int ViewerSession::SaveDualIris(const DualIrisRequest& request) {
  // One stamp for the whole set, so that its files sort together.
  const std::string stamp = FormatTimeStamp(std::time(nullptr));
  int32_t result = SaveStillAs(UniqueStillName("Iris", stamp, "_Dual.bmp"));
  for (const EyeSide* eye : kEyes) {
    const EyeResult& found = request.*eye->result;
    if (found.NotFound != 0) continue;
    KeepFailure(result, SaveEye(*eye, stamp));
    // The marks stay in the still, so the picture on screen carries them too.
    DrawEyeMarks(still_, found);
  }
  KeepFailure(result, SaveStillAs(UniqueStillName("Iris", stamp, "_Diag.bmp")));
  return result;
}

int ViewerSession::CollectEyes(DualIrisRequest& request, bool& allSaved) {
  allSaved = true;
  SaveStill();  // the strip as taken; its own failure does not decide the capture
  request = IrisRequest(!acquireLeftEyeOnly_, !acquireRightEyeOnly_);
  ShowDistanceStatus(false);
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
    KeepFailure(result, SaveEye(kRightEye, FormatTimeStamp(std::time(nullptr))));
  }
  if (request.LeftEye.NotFound == 0) {
    pupils_.leftOff = request.LeftEye.PupilRadius;
    KeepFailure(result, SaveEye(kLeftEye, FormatTimeStamp(std::time(nullptr))));
  }
  if ((!acquireRightEyeOnly_ && !leftEyeSaved_) || (!acquireLeftEyeOnly_ && !rightEyeSaved_)) {
    allSaved = false;
    return result != OC_SUCCESS ? result : 1;
  }
  dualCaptureDone_ = true;
  return result;
}

}  // namespace talmira
