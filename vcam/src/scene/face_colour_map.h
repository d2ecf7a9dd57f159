// The person and the room as the colour face sensor sees them, built once per seed: the person
// in their own millimetres around the point between the eyes, the room in field coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcam::scene {

// Colour reflectance 0..255 per channel; in the person's map the colour is premultiplied by
// the coverage `a`, so blending neighbours keeps edges clean.
struct ColourTexel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ColourMap {
  int width = 0, height = 0;
  double texelMm = 0;         // person map only
  double x0Mm = 0, y0Mm = 0;  // person map: position of texel (0, 0)'s centre
  std::vector<ColourTexel> texels;

  const ColourTexel* Row(int y) const { return texels.data() + static_cast<size_t>(y) * width; }
};

ColourMap BuildPersonMap(uint64_t seed);

// The room behind the person, spanning the whole field (texel centres at the edges).
ColourMap BuildRoomMap(uint64_t seed);

}  // namespace vcam::scene
