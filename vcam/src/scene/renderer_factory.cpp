// Picks the picture source for a sensor.
#include "scene/face_scene.h"
#include "scene/iris_scene.h"
#include "scene/scene.h"

namespace vcam::scene {

std::unique_ptr<Renderer> MakeRenderer(Sensor sensor, uint64_t seed) {
  return sensor == Sensor::Iris ? MakeIrisRenderer(seed) : MakeFaceRenderer(seed);
}

}  // namespace vcam::scene
