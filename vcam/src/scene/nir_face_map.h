// The subject's face as the near-infrared iris sensor sees it: a reflectance map in the
// subject's own millimetres around the point between the eyes, built once per seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcam::scene {

// One texel: the subject's reflectance weighted by how much of the texel the subject covers,
// the wall's reflectance weighted by what the subject leaves uncovered (both 0..255 for
// reflectance 0..1), and how open the eye is here (255 where the eyeball shows).
struct FaceTexel {
  uint8_t subject = 0;
  uint8_t wall = 0;
  uint8_t opening = 0;
  uint8_t unused = 0;
};

struct NirFaceMap {
  int width = 0, height = 0;
  double texelMm = 0;
  double x0Mm = 0, y0Mm = 0;  // subject position of texel (0, 0)'s centre
  float wallReflectance = 0;  // the wall beyond the map
  std::vector<FaceTexel> texels;

  const FaceTexel* Row(int y) const { return texels.data() + static_cast<size_t>(y) * width; }
};

NirFaceMap BuildNirFaceMap(uint64_t seed);

}  // namespace vcam::scene
