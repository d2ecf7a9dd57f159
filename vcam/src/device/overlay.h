// The face camera's own preview overlay: a framing guide and a box around each eye it sees,
// drawn into the YUYV frame before it leaves the camera.
#pragma once

#include <cstdint>

#include "scene/scene.h"

namespace vcam::device {

void DrawOverlay(uint8_t* yuyv, int width, int height, const scene::GroundTruth& truth);

}  // namespace vcam::device
