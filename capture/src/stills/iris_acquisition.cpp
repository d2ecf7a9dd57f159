// The acquisition's loop: preview frames until the subject is ready, then a strip and its cut.
#include "stills/iris_acquisition.h"

#include <new>

#include "setup/camera_setup.h"
#include "stills/single_still.h"

namespace capture {

// Collects the wanted eyes over as many captures as needed. The constructor makes the preview and
// strip pictures and both eye buffers, and sets ready_ only when all of them exist; Run relies on
// them, so Ready() has to be checked first. Run repeats preview frame, ready flag, strip, cut and
// eye hook, and restarts the preview while an eye is missing. The bits in missing carry the state
// between captures and into the outcome.
IrisAcquisition::IrisAcquisition(Camera& camera, ViewerSettings& settings)
    : camera_(camera), settings_(settings) {
  const CameraSettings& record = settings_.Iris;
  const std::optional<PictureSize> previewSize = ModeSize(record, kPreviewFields);
  const std::optional<PictureSize> stripSize = ModeSize(record, kStillFields);
  if (!previewSize || !stripSize ||
      MakePicture(preview_, previewSize->width, previewSize->height, record.PreviewFormat) != 0 ||
      MakePicture(strip_, stripSize->width, stripSize->height, record.StillFormat) != 0)
    return;
  try {
    rightIris_.assign(kIrisImageBytes, 0);
    leftIris_.assign(kIrisImageBytes, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  ready_ = true;
}

AcquisitionOutcome IrisAcquisition::Run(int32_t wanted, std::chrono::duration<double> timeout,
                                        const AcquisitionHooks& hooks) {
  using Clock = std::chrono::steady_clock;
  // Calling an empty std::function throws, so each hook is tested before it is called.
  const auto stopped = [&hooks] { return hooks.stop && hooks.stop(); };
  StartPreview(camera_, settings_);
  // Set after the preview has started, so the start does not use up the timeout. It is checked
  // only between rounds: a capture begun in time is finished even past it.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  int32_t missing = wanted;
  while (missing != 0 && !stopped() && Clock::now() < deadline) {
    uint32_t bytes = 0;
    int32_t status = camera_.GetImage(preview_.Bits(), preview_.BitsSize(), &bytes);
    if (status != OC_SUCCESS) return {AcquisitionEnd::kNoPreview, status, missing};
    const bool ready = camera_.ReadFlag(OC_CONTROL_AUTO_ACQUIRE_READY) == 1;
    const int32_t distance = camera_.ReadInt(OC_CONTROL_DISTANCE);
    if (hooks.frame) hooks.frame(distance, ready, deadline - Clock::now());
    if (!ready) continue;

    status = TakeSingleStill(camera_, settings_, strip_.Bits(), strip_.BitsSize(), &bytes);
    if (status != OC_SUCCESS) return {AcquisitionEnd::kNoStill, status, missing};
    // Only eyes still missing get a buffer, so an eye already delivered is not asked for again.
    DualIrisRequest request =
        MakeIrisRequest(strip_, missing & kRightEyeBit ? rightIris_.data() : nullptr,
                        missing & kLeftEyeBit ? leftIris_.data() : nullptr);
    // A failed cut does not end the acquisition, unlike a failed preview frame or strip; the loop
    // goes back to the preview.
    if (camera_.GetDualIrisImages(&request) == OC_SUCCESS) {
      const std::chrono::system_clock::time_point taken = std::chrono::system_clock::now();
      for (const EyeSide& side : kEyeSides) {
        const EyeResult& result = request.*side.result;
        if (!(missing & side.bit) || result.NotFound != 0) continue;
        if (hooks.eye) {
          // A refusal returns before the bit is cleared, so the refused eye still counts as
          // missing.
          if (const int32_t answer =
                  hooks.eye({side, request.*side.buffer, result, taken, distance}))
            return {AcquisitionEnd::kRefused, answer, missing};
        }
        missing &= ~side.bit;
      }
    }
    if (missing != 0) StartPreview(camera_, settings_);
  }
  // Asked before missing is looked at: a stop after the last eye ends as kStopped with missing 0,
  // and no tone sounds.
  if (stopped()) return {AcquisitionEnd::kStopped, OC_SUCCESS, missing};
  if (missing != 0) return {AcquisitionEnd::kTimedOut, OC_SUCCESS, missing};
  if (settings_.Iris.AudioOutMode == 1) camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  return {AcquisitionEnd::kComplete, OC_SUCCESS, 0};
}

}  // namespace capture
