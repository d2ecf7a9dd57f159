// A single still, taken and the stream stopped.
#include "stills/single_still.h"

#include "setup/camera_setup.h"
#include "stills/exposure_settling.h"

namespace capture {

int32_t TakeSingleStill(Camera& camera, ViewerSettings& settings, uint8_t* buffer,
                        uint32_t capacity, uint32_t* imageBytes) {
  if (!PreviewStreaming(camera)) {
    const int32_t status = SettleExposure(camera, settings);
    // Only a preview frame that failed ends here; a refused preview mode comes back as OC_SUCCESS
    // and the still is taken anyway.
    if (status != OC_SUCCESS) return status;
  }
  PrepareStill(camera, settings);
  const int32_t status = camera.GetImage(buffer, capacity, imageBytes);
  // Reached after a failed GetImage too, so the stream is stopped either way; the caller gets the
  // frame's status, not this call's.
  camera.SetControl(OC_CONTROL_CAPTURE, 0);
  return status;
}

}  // namespace capture
