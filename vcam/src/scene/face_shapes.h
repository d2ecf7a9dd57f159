// The outline of the simulated person shared by the infrared and the colour face maps: head,
// neck, ears, hairline, lids and brows, in millimetres around the point between the eyes
// (x to the image's right, y down).
#pragma once

#include <algorithm>
#include <cmath>

#include "scene/noise.h"

namespace vcam::scene::shape {

inline constexpr float kEyeHalfSpacing = 31.5f;
inline constexpr float kHeadCentreY = 20, kHeadHalfWidth = 77, kHeadHalfHeight = 113;
inline constexpr float kNeckHalfWidth = 44, kNeckTop = 95;
inline constexpr float kEarX = 77, kEarY = 10, kEarHalfWidth = 7, kEarHalfHeight = 24;
inline constexpr float kFissureHalfWidth = 14.8f;
inline constexpr float kUpperLidHeight = 6.1f;
inline constexpr float kLowerLidHeight = 5.5f;

// Squared normalised distance from an ellipse's centre: below 1 inside.
inline float Ellipse(float x, float y, float cx, float cy, float ax, float ay) {
  const float u = (x - cx) / ax;
  const float v = (y - cy) / ay;
  return u * u + v * v;
}

// The head's outline: an egg, its jaw narrower than its brow. Below 1 inside.
inline float HeadShape(float x, float y) {
  const float below = std::max(0.0f, (y - kHeadCentreY) / kHeadHalfHeight);
  return Ellipse(x, y, 0, kHeadCentreY, kHeadHalfWidth * (1 - 0.15f * below), kHeadHalfHeight);
}

inline float HeadAndEarsCoverage(float x, float y) {
  const float head = SmoothStep(1.03f, 0.97f, HeadShape(x, y));
  const float ear =
      SmoothStep(1.1f, 0.9f, Ellipse(std::abs(x), y, kEarX, kEarY, kEarHalfWidth, kEarHalfHeight));
  return std::max(head, ear);
}

// The neck runs down from under the chin to the bottom of the maps.
inline float NeckCoverage(float x, float y) {
  return y > kNeckTop ? SmoothStep(kNeckHalfWidth + 1, kNeckHalfWidth - 1, std::abs(x)) : 0.0f;
}

inline float HeadCoverage(float x, float y) {
  return std::max(HeadAndEarsCoverage(x, y), NeckCoverage(x, y));
}

// How much hair covers (x, y), 0..1: above a curved hairline, and down the temples along the
// head's outline.
inline float HairWeight(float x, float y, float hairline) {
  const float line = hairline + 10 * (x / 70) * (x / 70);
  const float top = SmoothStep(line + 1.5f, line - 1.5f, y);
  const float temples = SmoothStep(0.74f, 0.80f, HeadShape(x, y)) * SmoothStep(8, -4, y);
  return std::max(top, temples);
}

// Weight of a band of half-width `half` around distance 0, with soft edges.
inline float Band(float distance, float half, float soft) {
  return SmoothStep(half + soft, half - soft, std::abs(distance));
}

// Position across the nearer eye: u from that eye's centre towards the nose.
inline float TowardsNose(float x) {
  return x < 0 ? x + kEyeHalfSpacing : kEyeHalfSpacing - x;
}

// What lies around the nearer eye at (u, y), as weights 0..1 for the infrared and the colour
// maps to paint with: the opening where the eyeball shows, the lash line along the upper lid,
// the lid crease above it and the lower lid's margin. `across` runs from the outer corner (-1)
// to the inner corner (1).
struct EyeFeatures {
  float opening = 0, lash = 0, crease = 0, lowerMargin = 0, across = 0;
};

inline EyeFeatures EyeAt(float u, float y) {
  EyeFeatures f;
  const float t = u / kFissureHalfWidth;
  if (std::abs(t) >= 1) {
    return f;
  }
  const float shape = 1 - t * t;
  const float corner = 0.5f * t;  // the inner corner sits a little lower than the outer one
  const float upper = corner - kUpperLidHeight * std::pow(shape, 0.85f);
  const float lower = corner + kLowerLidHeight * shape;
  const float inside = std::min(y - upper, lower - y);
  f.across = t;
  f.opening = inside > 0 ? SmoothStep(0, 0.35f, inside) : 0.0f;
  const float aboveUpper = upper - y;
  const float fade = SmoothStep(1, 0.85f, std::abs(t));
  f.lash = Band(aboveUpper - 0.4f, 0.45f, 0.15f) * fade;
  f.crease =
      Band(aboveUpper - (2.5f + 4.0f * shape), 0.35f, 0.2f) * SmoothStep(1, 0.7f, std::abs(t));
  f.lowerMargin = Band(y - lower - 0.25f, 0.3f, 0.15f) * fade;
  return f;
}

// The nose, nostrils and mouth at (x, y): a shading factor for the skin (bright ridge, darker
// flanks) and weights for nostrils, lips and the line between the lips.
struct MidFace {
  float shade = 1, nostril = 0, lips = 0, mouthLine = 0;
};

inline MidFace MidFaceAt(float x, float y) {
  MidFace m;
  const float ridge = std::exp(-x * x / 25) * SmoothStep(-14, -4, y) * SmoothStep(50, 40, y);
  const float flank = std::abs(x) - 12;
  const float flanks =
      std::exp(-flank * flank / 16) * SmoothStep(10, 22, y) * SmoothStep(52, 44, y);
  m.shade = 1 + 0.07f * ridge - 0.10f * flanks;
  m.nostril = SmoothStep(1.25f, 0.8f, Ellipse(std::abs(x), y, 8, 50, 4, 2.2f));
  m.lips = SmoothStep(1.1f, 0.9f, Ellipse(x, y, 0, 72, 24, 5.5f));
  m.mouthLine = m.lips * Band(y - 72, 0.5f, 0.25f);
  return m;
}

// How much brow hair covers (u, y), 0..1.
inline float BrowDensity(float u, float y, float thickness) {
  const float t = (u + 2) / 20;
  if (std::abs(t) >= 1) {
    return 0;
  }
  const float centre = -17.5f - 3 * (1 - t * t);
  const float half = thickness * (1 - 0.45f * t * t) / 2;
  return SmoothStep(half, half - 0.8f, std::abs(y - centre));
}

// Darkening of the eye socket around the nearer eye, as a factor on the skin.
inline float SocketShade(float u, float y) {
  if (std::abs(u) >= 40 || y <= -30 || y >= 25) {
    return 1;
  }
  return 1 - 0.13f * std::exp(-(u * u / 290 + (y + 2) * (y + 2) / 150));
}

}  // namespace vcam::scene::shape
