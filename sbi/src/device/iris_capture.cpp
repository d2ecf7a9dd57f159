// Acquisitions in a row until every wanted eye is good enough: each one looks only for the
// eyes still below the score, in the time that is left.
#include "device/iris_capture.h"

#include <algorithm>

#include "quality/iris_quality.h"
#include "stills/iris_acquisition.h"

namespace sbi::device {

namespace {

using Clock = std::chrono::steady_clock;

// An uncomputed quality counts as 0, which still beats the initial -1 of BestEye, so such a record
// is kept until a better one comes.
int Score(const capture::BuiltRecord& built) {
  if (built.quality.empty() || built.quality[0].overall == capture::kQualityNotComputed) return 0;
  return built.quality[0].overall;
}

}  // namespace

IrisCaptureOutcome CaptureIrises(capture::Camera& camera, capture::ViewerSettings& settings,
                                 int32_t wanted, std::chrono::milliseconds timeout, double score,
                                 const capture::RecordOptions& options,
                                 const std::function<bool()>& stop) {
  using protocol::ErrorCode;
  // The records hold the pictures as the camera took them.
  settings.Iris.Overlay = 0;
  camera.SetControl(OC_CONTROL_OVERLAY, 0);
  capture::IrisAcquisition acquisition(camera, settings);
  if (!acquisition.Ready()) return {ErrorCode::kCameraFailed, {}};

  BestEye best[2];
  best[0].side = &capture::kLeftEye;
  best[1].side = &capture::kRightEye;
  const auto bestOf = [&best](const capture::EyeSide& side) -> BestEye& {
    return side.Right() ? best[1] : best[0];
  };
  capture::AcquisitionHooks hooks;
  hooks.stop = stop;
  hooks.eye = [&](const capture::CutEye& eye) {
    // Holds pointers into the cut eye and is used only within this call; what outlasts it is the
    // built record.
    const capture::RecordEye cut{&eye.side, eye.picture, eye.result, eye.taken, eye.distance};
    capture::BuiltRecord built = capture::BuildIrisRecord({&cut, 1}, options);
    BestEye& kept = bestOf(eye.side);
    const int quality = Score(built);
    // Strictly greater, so a tie keeps the earlier record: of scores 40, 55 and 55 the second
    // stays.
    if (!built.bytes.empty() && quality > kept.quality) {
      kept.record = std::move(built.bytes);
      kept.quality = quality;
      kept.taken = eye.taken;
    }
    return 0;
  };

  // One deadline for all rounds: with a 10 s timeout and a first round of 4 s, the next gets at
  // most 6 s.
  const Clock::time_point deadline = Clock::now() + timeout;
  // A bit mask of the eyes still to be had; with none wanted the loop never runs and the result is
  // kNoBiometricObject.
  int32_t below = wanted;
  while (below != 0 && Clock::now() < deadline) {
    const capture::AcquisitionOutcome outcome =
        acquisition.Run(below, std::chrono::duration<double>(deadline - Clock::now()), hooks);
    if (outcome.end == capture::AcquisitionEnd::kNoPreview ||
        outcome.end == capture::AcquisitionEnd::kNoStill)
      return {ErrorCode::kCameraFailed, {}};
    if (outcome.end == capture::AcquisitionEnd::kStopped) return {ErrorCode::kCameraFailed, {}};
    below = 0;
    // Built anew from the wanted eyes after each round: with both wanted, a score of 60, left at
    // 72 and right at 45, only the right eye's bit is set for the next round.
    for (const BestEye& eye : best)
      if ((wanted & eye.side->bit) && eye.quality < score) below |= eye.side->bit;
    if (outcome.end == capture::AcquisitionEnd::kTimedOut) break;
  }
  camera.SetControl(OC_CONTROL_CAPTURE, 0);

  IrisCaptureOutcome outcome;
  // Eyes below the requested score are handed over too, so the caller must compare quality itself;
  // one eye of two wanted still counts as success.
  for (BestEye& eye : best)
    if ((wanted & eye.side->bit) && !eye.record.empty()) outcome.eyes.push_back(std::move(eye));
  if (outcome.eyes.empty()) outcome.error = ErrorCode::kNoBiometricObject;
  return outcome;
}

}  // namespace sbi::device
