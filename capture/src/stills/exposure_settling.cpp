// The preview run before a still taken on its own, until the exposure holds still.
#include "stills/exposure_settling.h"

#include <algorithm>
#include <array>
#include <span>

#include "setup/camera_setup.h"
#include "stills/picture.h"

namespace capture {

namespace {

// What each camera's exposure control moves, as the library reads it back. The iris control's
// sensor gain is not readable; it moves only once shutter and infrared level are at their
// ends, where the bound ends the wait.
constexpr uint32_t kIrisSteered[] = {OC_CONTROL_SHUTTER, OC_CONTROL_IR_ILLUMINATION};
constexpr uint32_t kFaceSteered[] = {OC_CONTROL_SHUTTER, OC_CONTROL_RED_BALANCE,
                                     OC_CONTROL_BLUE_BALANCE};
constexpr size_t kMostSteered = 3;

using SteeredValues = std::array<int32_t, kMostSteered>;

SteeredValues ReadSteered(Camera& camera, std::span<const uint32_t> ids) {
  SteeredValues values{};
  std::transform(ids.begin(), ids.end(), values.begin(),
                 [&camera](uint32_t id) { return camera.ReadInt(id); });
  return values;
}

}  // namespace

int32_t SettleExposure(Camera& camera, ViewerSettings& settings) {
  const CameraSettings* record = settings.Active();
  if (!record) return OC_SUCCESS;
  const std::optional<PictureSize> size = ModeSize(*record, kPreviewFields);
  Picture preview;
  if (!size || MakePicture(preview, size->width, size->height, record->PreviewFormat) != 0)
    return OC_SUCCESS;
  if (StartPreview(camera, settings) != OC_SUCCESS) return OC_SUCCESS;

  const std::span<const uint32_t> steered = settings.VideoSource == kIrisCamera
                                                ? std::span<const uint32_t>(kIrisSteered)
                                                : std::span<const uint32_t>(kFaceSteered);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + kExposureSettleBound;
  SteeredValues last{};
  for (int steady = -1; steady < kSteadyFrames && Clock::now() < end;) {
    uint32_t bytes = 0;
    const int32_t status = camera.GetImage(preview.Bits(), preview.BitsSize(), &bytes);
    if (status != OC_SUCCESS) return status;
    const SteeredValues now = ReadSteered(camera, steered);
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
  return OC_SUCCESS;
}

}  // namespace capture
