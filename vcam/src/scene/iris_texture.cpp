// Lays out the iris pattern in polar terms (angle, and rho from the pupil's edge at 0 to the
// limbus at 1) and stores it on a square grid. Values stay between the pupil's darkness and the
// sclera's brightness so the pupil edge and the limbus are always real edges.
#include "scene/iris_texture.h"

#include <cmath>
#include <numbers>

#include "scene/noise.h"

namespace vcam::scene {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kCrypts = 18;
constexpr float kMinReflectance = 0.26f;
constexpr float kMaxReflectance = 0.58f;

struct Crypt {
  float angle, rho, angularSize, radialSize, depth;
};

// Noise that wraps around the circle: cross-fading two copies one period apart removes the
// seam at angle 0.
float AngularNoise(float angle, float rho, float cellsAround, float cellsAcross, uint32_t seed) {
  const float a = angle / static_cast<float>(kTwoPi);  // 0..1
  const float x = a * cellsAround;
  const float y = rho * cellsAcross;
  return ValueNoise(x, y, seed) * (1 - a) + ValueNoise(x - cellsAround, y, seed) * a;
}

}  // namespace

IrisTexture::IrisTexture(uint64_t seed) : texels_(static_cast<size_t>(kSize) * kSize) {
  SplitMix64 rng(seed ^ 0x1215ull);
  const auto noiseSeed = static_cast<uint32_t>(rng.Next());
  const auto base = static_cast<float>(rng.Uniform(0.42, 0.46));
  Crypt crypts[kCrypts];
  for (Crypt& c : crypts) {
    c.angle = static_cast<float>(rng.Uniform(0, kTwoPi));
    c.rho = static_cast<float>(rng.Uniform(0.22, 0.8));
    c.angularSize = static_cast<float>(rng.Uniform(0.04, 0.11));
    c.radialSize = static_cast<float>(rng.Uniform(0.03, 0.08));
    c.depth = static_cast<float>(rng.Uniform(0.06, 0.13));
  }
  const auto collaretteRho = static_cast<float>(rng.Uniform(0.28, 0.36));

  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      const float u = (static_cast<float>(i) - kHalfSpan) / kHalfSpan;
      const float v = (static_cast<float>(j) - kHalfSpan) / kHalfSpan;
      const float r = std::sqrt(u * u + v * v);
      float angle = std::atan2(v, u);
      if (angle < 0) {
        angle += static_cast<float>(kTwoPi);
      }
      float rho = (r - kReferencePupil) / (1 - kReferencePupil);
      rho = rho < 0 ? 0 : (rho > 1 ? 1 : rho);

      float value = base;
      value += 0.10f * (AngularNoise(angle, rho, 70, 2.5f, noiseSeed) - 0.5f);
      value += 0.07f * (AngularNoise(angle, rho, 160, 6, noiseSeed + 1) - 0.5f);

      // Collarette: a wavy raised ring; the pupillary zone inside it is a shade lighter.
      const float wave = 0.04f * (AngularNoise(angle, 0, 9, 1, noiseSeed + 2) - 0.5f);
      const float ring = (rho - collaretteRho - wave) / 0.035f;
      value += 0.07f * std::exp(-ring * ring);
      if (rho < collaretteRho + wave) {
        value += 0.025f;
      }

      for (const Crypt& c : crypts) {
        float da = std::abs(angle - c.angle);
        da = std::min(da, static_cast<float>(kTwoPi) - da);
        const float a = da / c.angularSize;
        const float b = (rho - c.rho) / c.radialSize;
        const float d2 = a * a + b * b;
        if (d2 < 9) {
          value -= c.depth * std::exp(-d2);
        }
      }

      // Contraction furrows: broken concentric grooves in the outer band.
      for (const float furrow : {0.62f, 0.78f}) {
        const float f = (rho - furrow) / 0.015f;
        if (AngularNoise(angle, furrow, 12, 1, noiseSeed + 3) > 0.45f) {
          value -= 0.045f * std::exp(-f * f);
        }
      }

      value *= 1 - 0.35f * SmoothStep(0.86f, 1.0f, rho);  // limbus
      if (rho < 0.04f) {
        value *= 0.75f;  // pupillary ruff
      }
      value = value < kMinReflectance ? kMinReflectance
                                      : (value > kMaxReflectance ? kMaxReflectance : value);
      texels_[static_cast<size_t>(j) * kSize + i] = value;
    }
  }
}

}  // namespace vcam::scene
