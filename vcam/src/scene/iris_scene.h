// The iris sensor's picture source: both eyes of the subject under the camera's infrared LEDs.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/scene.h"

namespace vcam::scene {

// The iris sensor's field of view is this wide in the subject's plane at the nominal distance,
// which puts the eyes at a quarter and three quarters of the width with an iris radius of a
// twentieth of it.
inline constexpr double kIrisFieldWidthMm = 126;

std::unique_ptr<Renderer> MakeIrisRenderer(uint64_t seed);

}  // namespace vcam::scene
