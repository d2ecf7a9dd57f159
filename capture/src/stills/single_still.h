// One still of the active record's still mode into the caller's buffer, for a program that
// handles the picture itself: the still mode is set up, the still taken and the still stream
// stopped.
#pragma once

#include <cstdint>

#include "settings/viewer_settings.h"
#include "setup/camera.h"

namespace capture {

// The library's status of the still; `imageBytes` gets its size.
int32_t TakeSingleStill(Camera& camera, ViewerSettings& settings, uint8_t* buffer,
                        uint32_t capacity, uint32_t* imageBytes);

}  // namespace capture
