// Builds the near-infrared face map: skin, hair, brows, lids, sclera and the shading of the eye
// sockets, nose and mouth, drawn from simple shapes plus seeded texture noise. In the infrared
// skin and sclera are bright, hair and brows mid-dark, the lash line darker; nothing here is as
// dark as a pupil, so the pupils stay the darkest compact regions of the picture.
#include "scene/nir_face_map.h"

#include <algorithm>
#include <cmath>

#include "scene/face_shapes.h"
#include "scene/noise.h"

namespace vcam::scene {
namespace {

constexpr double kTexelMm = 0.3;
constexpr double kMapHalfWidthMm = 120;
constexpr double kMapTopMm = -125;
constexpr double kMapBottomMm = 165;

struct Traits {
  float skin;
  float hair;
  float wall;
  float hairline;
  float browThickness;
  uint32_t noiseSeed;
};

Traits MakeTraits(uint64_t seed) {
  SplitMix64 rng(seed ^ 0xFACEull);
  Traits t;
  t.skin = static_cast<float>(rng.Uniform(0.64, 0.72));
  t.hair = static_cast<float>(rng.Uniform(0.24, 0.34));
  t.wall = static_cast<float>(rng.Uniform(0.28, 0.36));
  t.hairline = static_cast<float>(rng.Uniform(-56, -46));
  t.browThickness = static_cast<float>(rng.Uniform(3.2, 4.4));
  t.noiseSeed = static_cast<uint32_t>(rng.Next());
  return t;
}

float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}

// The subject's reflectance at (x, y) and how open the eye is there (1 where the eyeball
// shows).
float FaceReflectance(float x, float y, const Traits& traits, float& opening) {
  const uint32_t seed = traits.noiseSeed;
  float skin = traits.skin + 0.08f * FractalNoise(x / 14, y / 14, seed, 2) +
               0.03f * (ValueNoise(x / 0.7f, y / 0.7f, seed + 7) - 0.5f);
  if (y > shape::kNeckTop) {  // the neck, in the chin's shadow
    const float outsideHead = SmoothStep(0.97f, 1.03f, shape::HeadShape(x, y));
    skin *= 1 - outsideHead * (0.25f - 0.13f * SmoothStep(115, 135, y));
  }
  const shape::MidFace mid = shape::MidFaceAt(x, y);
  skin *= mid.shade;
  skin = Mix(skin, 0.22f, mid.nostril);
  skin = Mix(skin, 0.50f, mid.lips);
  skin = Mix(skin, 0.26f, mid.mouthLine);

  const float u = shape::TowardsNose(x);
  skin *= shape::SocketShade(u, y);
  const float brow = shape::BrowDensity(u, y, traits.browThickness);
  if (brow > 0) {
    const float strands = ValueNoise(x / 0.5f, y / 3, seed + 11) - 0.5f;
    skin = Mix(skin, 0.33f + 0.08f * strands, brow);
  }

  float value = skin;
  if (y > -14 && y < 8) {
    const shape::EyeFeatures eye = shape::EyeAt(u, y);
    float lid = Mix(skin, skin * 0.8f, eye.crease);
    lid = Mix(lid, 0.30f, eye.lash);
    lid = Mix(lid, 0.45f, eye.lowerMargin);
    const float t = eye.across;
    float sclera = 0.74f * (1 - 0.3f * t * t * t * t);
    sclera = Mix(sclera, 0.55f, SmoothStep(0.78f, 0.9f, t));  // caruncle in the inner corner
    value = Mix(lid, sclera, eye.opening);
    opening = eye.opening;
  }

  const float hair = shape::HairWeight(x, y, traits.hairline);
  if (hair > 0) {
    const float strands = ValueNoise(x / 0.6f, y / 7, seed + 3);
    value = Mix(value, traits.hair + 0.10f * (strands - 0.5f), hair);
  }
  return value;
}

}  // namespace

NirFaceMap BuildNirFaceMap(uint64_t seed) {
  const Traits traits = MakeTraits(seed);
  NirFaceMap map;
  map.texelMm = kTexelMm;
  map.width = static_cast<int>(2 * kMapHalfWidthMm / kTexelMm) + 1;
  map.height = static_cast<int>((kMapBottomMm - kMapTopMm) / kTexelMm) + 1;
  map.x0Mm = -kMapHalfWidthMm;
  map.y0Mm = kMapTopMm;
  map.wallReflectance = traits.wall;
  map.texels.resize(static_cast<size_t>(map.width) * map.height);

  for (int j = 0; j < map.height; ++j) {
    const auto y = static_cast<float>(map.y0Mm + j * kTexelMm);
    FaceTexel* row = map.texels.data() + static_cast<size_t>(j) * map.width;
    for (int i = 0; i < map.width; ++i) {
      const auto x = static_cast<float>(map.x0Mm + i * kTexelMm);
      const float coverage = shape::HeadCoverage(x, y);
      float reflectance = 0;
      float opening = 0;
      if (coverage > 0) {
        reflectance = FaceReflectance(x, y, traits, opening);
      }
      float wall = 0;
      if (coverage < 1) {
        wall = traits.wall + 0.05f * FractalNoise(x / 50, y / 50, traits.noiseSeed + 5, 2);
      }
      FaceTexel& texel = row[i];
      texel.subject =
          static_cast<uint8_t>(std::lround(255 * std::clamp(reflectance, 0.0f, 1.0f) * coverage));
      texel.wall = static_cast<uint8_t>(std::lround(255 * wall * (1 - coverage)));
      texel.opening = static_cast<uint8_t>(std::lround(255 * opening));
    }
  }
  return map;
}

}  // namespace vcam::scene
