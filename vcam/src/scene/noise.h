// Seeded randomness for the scene: a splitmix64 stream for building textures, choosing
// per-subject traits and drawing noise tables, and smooth lattice value noise for skin, iris
// and wall textures. Everything is a pure function of its seed.
#pragma once

#include <cmath>
#include <cstdint>

namespace vcam::scene {

class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

 private:
  uint64_t state_;
};

inline uint32_t Hash32(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = seed ^ (x * 0x27D4EB2Du) ^ (y * 0x165667B1u);
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  h *= 0xC2B2AE3Du;
  h ^= h >> 16;
  return h;
}

// Smooth noise in [0, 1) with unit lattice spacing (bilinear blend of hashed corners,
// smoothstep-weighted so no lattice lines show).
inline float ValueNoise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const auto ix = static_cast<uint32_t>(static_cast<int32_t>(fx));
  const auto iy = static_cast<uint32_t>(static_cast<int32_t>(fy));
  float tx = x - fx;
  float ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  constexpr float kScale = 1.0f / 4294967296.0f;
  const float a = static_cast<float>(Hash32(ix, iy, seed)) * kScale;
  const float b = static_cast<float>(Hash32(ix + 1, iy, seed)) * kScale;
  const float c = static_cast<float>(Hash32(ix, iy + 1, seed)) * kScale;
  const float d = static_cast<float>(Hash32(ix + 1, iy + 1, seed)) * kScale;
  const float top = a + (b - a) * tx;
  const float bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// Sum of octaves of value noise, centred on zero, roughly within [-0.5, 0.5].
inline float FractalNoise(float x, float y, uint32_t seed, int octaves) {
  float sum = 0;
  float amplitude = 0.5f;
  float norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * (ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 0x9E37u) - 0.5f);
    norm += amplitude;
    x *= 2.03f;
    y *= 2.03f;
    amplitude *= 0.5f;
  }
  return sum / norm;
}

inline float SmoothStep(float edge0, float edge1, float x) {
  float t = (x - edge0) / (edge1 - edge0);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

}  // namespace vcam::scene
