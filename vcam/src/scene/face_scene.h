// The face sensor's picture source: the person in front of the camera and the room behind.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/scene.h"

namespace vcam::scene {

// The face sensor sees a wider view than the iris sensor: this many millimetres across at the
// nominal distance, enough for the head and shoulders.
inline constexpr double kFaceFieldWidthMm = 420;

std::unique_ptr<Renderer> MakeFaceRenderer(uint64_t seed);

}  // namespace vcam::scene
