// The Vivora liveness check: a living pupil shrinks under a bright flash, a photograph's does
// not. After an automatic dual-strip capture the flash is ramped up, a second strip is taken
// and each pupil's radius with the flash is compared with the one without; the radii are circled
// in the dual panel, and the capture's report carries a message for each eye that shrank.
#include <algorithm>
#include <chrono>
#include <thread>

#include "setup/camera_setup.h"
#include "stills/drawing.h"
#include "stills/still_capture.h"

namespace capture {

namespace {

using std::chrono::milliseconds;

// The flash is brought up in steps rather than at once; the last step gives the pupil time to
// react before the lit strip is taken.
struct FlashStep {
  int32_t level;
  milliseconds hold;
};
constexpr FlashStep kFlashRamp[] = {
    {3, milliseconds(100)}, {4, milliseconds(100)}, {5, milliseconds(100)}, {6, milliseconds(300)}};

constexpr int32_t kRightPanelColumn = 324;  // centres of the two pictures in the panel
constexpr int32_t kLeftPanelColumn = 968;
constexpr int32_t kRightTextX = 184;
constexpr int32_t kLeftTextX = 828;

bool Found(const EyeResult& eye) {
  return eye.NotFound == 0;
}

}  // namespace

void StillCapture::VivoraCheck(const CameraSettings& record, const DualIrisRequest& first) {
  DualIrisRequest lit = first;
  camera_.SetControl(OC_CONTROL_FLASH_MODE, 0, 2);
  for (const FlashStep& step : kFlashRamp) {
    camera_.SetControl(OC_CONTROL_FLASH_ILLUMINATION, step.level, 2);
    std::this_thread::sleep_for(step.hold);
  }
  PrepareStill(camera_, settings_);
  const int32_t taken = AcquireStill(record);
  camera_.SetControl(OC_CONTROL_FLASH_ILLUMINATION, 0, 2);
  // A lit strip that did not arrive is neither saved nor measured: the still buffer holds the
  // first strip, whose file exists already and whose radii would pass for the lit ones.
  if (taken == OC_SUCCESS) {
    SaveStillAs(Stem() + "_Flash.bmp");
    camera_.GetDualIrisImages(&lit);
    if (Found(first.LeftEye)) pupils_.leftOn = lit.LeftEye.PupilRadius;
    if (Found(first.RightEye)) pupils_.rightOn = lit.RightEye.PupilRadius;
  }
  MeasureDistance(true);

  if (Found(first.RightEye) && pupils_.rightOff != 0)
    DrawPupilCircle(dualPanel_, kRightPanelColumn, pupils_.rightOff);
  if (Found(first.LeftEye) && pupils_.leftOff != 0)
    DrawPupilCircle(dualPanel_, kLeftPanelColumn, pupils_.leftOff);
  if (taken != OC_SUCCESS) return;
  if (Found(lit.RightEye) && pupils_.rightOn != 0)
    DrawPupilCircle(dualPanel_, kRightPanelColumn, pupils_.rightOn);
  if (Found(lit.LeftEye) && pupils_.leftOn != 0)
    DrawPupilCircle(dualPanel_, kLeftPanelColumn, pupils_.leftOn);

  if (!Found(first.RightEye) || !Found(lit.LeftEye)) return;
  if (auto text = VivoraMessage("right", pupils_.rightOff, pupils_.rightOn))
    AddPanelText(kRightTextX, *text);
  if (auto text = VivoraMessage("left", pupils_.leftOff, pupils_.leftOn))
    AddPanelText(kLeftTextX, *text);
}

void StillCapture::AddPanelText(int32_t x, const std::string& text) {
  const CameraSettings* record = settings_.Active();
  report_.panelTexts.push_back(
      {x, text, record != nullptr && record->StillFormat == OC_FORMAT_RGB8});
}

void StillCapture::MeasureDistance(bool withPupils) {
  const int32_t distance = camera_.ReadInt(OC_CONTROL_DISTANCE);
  report_.distanceText =
      withPupils ? VivoraStatusText(distance, pupils_) : DistanceOnlyText(distance);
}

}  // namespace capture
