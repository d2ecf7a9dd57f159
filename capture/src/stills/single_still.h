// One still of the active record's still mode into the caller's buffer, for a program that
// handles the picture itself: the still mode is set up, the still taken and the still stream
// stopped. A still that does not follow a running preview gets one first, until the exposure
// has settled.
#pragma once

#include <cstdint>

#include "settings/viewer_settings.h"
#include "setup/camera.h"

namespace capture {

// The library's status of the still (or of the settling preview's frame that did not come);
// `imageBytes` gets its size. With the preview streaming, the still takes the exposure that
// preview steered; otherwise the preview runs first (SettleExposure), at most about a second.
int32_t TakeSingleStill(Camera& camera, ViewerSettings& settings, uint8_t* buffer,
                        uint32_t capacity, uint32_t* imageBytes);

}  // namespace capture
