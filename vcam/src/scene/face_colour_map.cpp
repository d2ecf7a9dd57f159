// Paints the colour face sensor's person (skin, hair, eyes, brows, nose, lips, shirt) and the
// room behind them (painted wall, rail, panelling, a framed picture, a door), with seeded
// choices of colouring and a little texture noise.
#include "scene/face_colour_map.h"

#include <algorithm>
#include <cmath>

#include "scene/face_shapes.h"
#include "scene/noise.h"

namespace vcam::scene {
namespace {

using shape::Ellipse;

// Builds two texel maps from a seed, one of the person and one of the room. MakeLook draws the
// person's traits once; BuildPersonMap then works out how far torso, back hair and head cover a
// texel, calls Face for the head, which calls Eyeball inside the eye openings, and stores the
// blend through Pack. BuildRoomMap paints in layers, where a later shape overwrites an earlier
// one. Colours are floats around 0..1 until Pack clamps them to bytes.
struct Rgb {
  float r, g, b;
};

// t = 0 gives a and t = 1 gives b. t is not clamped, so callers pass weights within 0..1.
Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, float k) {
  return {a.r * k, a.g * k, a.b * k};
}

constexpr Rgb kSkinTones[] = {
    {0.80f, 0.58f, 0.46f}, {0.62f, 0.42f, 0.31f}, {0.88f, 0.68f, 0.56f}, {0.45f, 0.30f, 0.22f}};
constexpr Rgb kHairColours[] = {
    {0.18f, 0.12f, 0.08f}, {0.08f, 0.07f, 0.07f}, {0.62f, 0.50f, 0.30f}, {0.40f, 0.18f, 0.10f}};
constexpr Rgb kShirtColours[] = {
    {0.15f, 0.25f, 0.55f}, {0.55f, 0.12f, 0.12f}, {0.15f, 0.40f, 0.20f}, {0.45f, 0.45f, 0.47f}};
constexpr Rgb kIrisColours[] = {
    {0.35f, 0.20f, 0.10f}, {0.30f, 0.45f, 0.60f}, {0.30f, 0.45f, 0.30f}};
constexpr Rgb kWallColours[] = {
    {0.75f, 0.68f, 0.55f}, {0.62f, 0.70f, 0.62f}, {0.70f, 0.66f, 0.74f}};
constexpr Rgb kSclera = {0.86f, 0.83f, 0.79f};
constexpr Rgb kLips = {0.70f, 0.32f, 0.33f};
constexpr Rgb kNostril = {0.20f, 0.12f, 0.10f};

// In millimetres from the point between the eyes, with y growing downwards.
constexpr double kPersonTexelMm = 0.6;
constexpr double kPersonHalfWidthMm = 240, kPersonTopMm = -170, kPersonBottomMm = 450;
constexpr int kRoomWidth = 320, kRoomHeight = 240;

template <size_t N>
Rgb Pick(const Rgb (&palette)[N], SplitMix64& rng) {
  return palette[rng.Next() % N];
}

struct Look {
  Rgb skin, hair, shirt, iris;
  float hairline, browThickness;
  uint32_t noiseSeed;
};

// The order of the draws is part of the result: a draw added or moved here changes the later
// traits for the same seed.
Look MakeLook(uint64_t seed) {
  SplitMix64 rng(seed ^ 0xC010u);
  Look look;
  look.skin = Pick(kSkinTones, rng);
  look.hair = Pick(kHairColours, rng);
  look.shirt = Pick(kShirtColours, rng);
  look.iris = Pick(kIrisColours, rng);
  // Negative y is above the eyes, so the hairline lies 46 to 56 mm over them.
  look.hairline = static_cast<float>(rng.Uniform(-56, -46));
  look.browThickness = static_cast<float>(rng.Uniform(3.2, 4.4));
  look.noiseSeed = static_cast<uint32_t>(rng.Next());
  return look;
}

// Paints from the back forwards: sclera, iris, pupil, then the catchlight. Taking |x| lets one
// formula serve both eyes as mirror images.
Rgb Eyeball(float x, float y, float across, const Look& look) {
  const float ex = std::abs(x) - shape::kEyeHalfSpacing;  // from the eye centre, outwards
  const float r = std::sqrt(ex * ex + y * y);
  const Rgb sclera = Scale(kSclera, 1 - 0.25f * across * across);
  // Angle is scaled up and radius is not, so the noise varies quickly around the iris and slowly
  // along it, giving radial fibres.
  const float fibres = ValueNoise(std::atan2(y, ex) * 12, r, look.noiseSeed + 21);
  const Rgb iris = Scale(look.iris, 0.8f + 0.4f * fibres - 0.35f * SmoothStep(4.8f, 5.9f, r));
  // With the edges given high to low, the weight is 1 inside 5.8 mm and falls to 0 at 6 mm.
  Rgb colour = Mix(sclera, iris, SmoothStep(6.0f, 5.8f, r));
  colour = Mix(colour, {0.03f, 0.03f, 0.03f}, SmoothStep(2.5f, 2.3f, r));
  // Centred about 2.3 mm from the eye centre, so it straddles the pupil's edge; mixed last to stay
  // visible over both pupil and iris.
  const float catchlight = SmoothStep(1.2f, 0.8f, Ellipse(ex, y, 1.6f, -1.6f, 0.7f, 0.7f));
  return Mix(colour, {0.95f, 0.95f, 0.95f}, catchlight);
}

// The person's colour where the head (face, ears, neck) covers the point.
Rgb Face(float x, float y, const Look& look) {
  Rgb skin = Scale(look.skin, 1 + 0.12f * FractalNoise(x / 15, y / 15, look.noiseSeed, 2));
  if (y > shape::kNeckTop) {  // the neck, in the chin's shadow
    // Near 1 outside the head outline and 0 inside it, so the shadow falls on the neck and leaves
    // the chin alone. It takes off 30 % under the chin, easing to 15 % by y = 135.
    const float outsideHead = SmoothStep(0.97f, 1.03f, shape::HeadShape(x, y));
    skin = Scale(skin, 1 - outsideHead * (0.3f - 0.15f * SmoothStep(115, 135, y)));
  }
  const float cheekX = std::abs(x) - 45;
  // A soft blush centred 45 mm to either side and 35 mm below the eyes; about 17 mm from its
  // centre it is down to roughly a third.
  const float cheek = std::exp(-(cheekX * cheekX + (y - 35) * (y - 35)) / 300);
  skin = Mix(skin, {skin.r * 1.08f, skin.g * 0.92f, skin.b * 0.92f}, cheek);
  const shape::MidFace mid = shape::MidFaceAt(x, y);
  // Order matters: the mouth line goes on after the lips, or the lip colour would cover it.
  skin = Scale(skin, mid.shade);
  skin = Mix(skin, kNostril, mid.nostril);
  skin = Mix(skin, kLips, mid.lips);
  skin = Mix(skin, Scale(kLips, 0.4f), mid.mouthLine);

  const float u = shape::TowardsNose(x);
  skin = Scale(skin, shape::SocketShade(u, y));
  skin = Mix(skin, Scale(look.hair, 0.9f), shape::BrowDensity(u, y, look.browThickness));
  Rgb colour = skin;
  // The eye details lie within this band; elsewhere the colour stays plain skin and the eye shapes
  // are not evaluated.
  if (y > -14 && y < 8) {
    const shape::EyeFeatures eye = shape::EyeAt(u, y);
    Rgb lid = Mix(skin, Scale(skin, 0.85f), eye.crease);
    lid = Mix(lid, Scale(look.hair, 0.5f), eye.lash);
    lid = Mix(lid, Scale(skin, 0.8f), eye.lowerMargin);
    // Eyeball gets x rather than u because it works out the offset from the eye centre itself.
    colour = eye.opening > 0 ? Mix(lid, Eyeball(x, y, eye.across, look), eye.opening) : lid;
  }
  const float hair = shape::HairWeight(x, y, look.hairline);
  if (hair > 0) {
    // The noise is stretched ten times further in y than in x, which draws upright strands.
    const Rgb strands =
        Scale(look.hair, 0.85f + 0.3f * ValueNoise(x / 0.8f, y / 8, look.noiseSeed + 3));
    colour = Mix(colour, strands, hair);
  }
  return colour;
}

// Clamps before multiplying by the coverage, so no colour channel can exceed the stored coverage:
// a value of 1.2 at coverage 0.5 becomes 128, with 128 in `a`.
ColourTexel Pack(Rgb c, float coverage) {
  auto channel = [coverage](float v) {
    return static_cast<uint8_t>(std::lround(255 * std::clamp(v, 0.0f, 1.0f) * coverage));
  };
  return {channel(c.r), channel(c.g), channel(c.b),
          static_cast<uint8_t>(std::lround(255 * coverage))};
}

}  // namespace

ColourMap BuildPersonMap(uint64_t seed) {
  const Look look = MakeLook(seed);
  ColourMap map;
  map.texelMm = kPersonTexelMm;
  // The extra texel puts centres on both edges: 480 mm / 0.6 mm is 800 steps, hence 801 columns.
  map.width = static_cast<int>(2 * kPersonHalfWidthMm / kPersonTexelMm) + 1;
  map.height = static_cast<int>((kPersonBottomMm - kPersonTopMm) / kPersonTexelMm) + 1;
  map.x0Mm = -kPersonHalfWidthMm;
  map.y0Mm = kPersonTopMm;
  map.texels.resize(static_cast<size_t>(map.width) * map.height);
  for (int j = 0; j < map.height; ++j) {
    const auto y = static_cast<float>(map.y0Mm + j * kPersonTexelMm);
    for (int i = 0; i < map.width; ++i) {
      const auto x = static_cast<float>(map.x0Mm + i * kPersonTexelMm);
      // The shoulder line drops away from the neck: y = 150 at the middle and 310 at x = 200.
      const float shoulder = 150 + 0.004f * x * x;
      const float torso = SmoothStep(-1, 1, y - shoulder) * SmoothStep(216, 214, std::abs(x));
      // Hair behind the head, ending in a soft line at the jaw.
      const float backHair =
          SmoothStep(1.03f, 0.97f, Ellipse(x, y, 0, 5, 84, 122)) * SmoothStep(60, 40, y);
      // The shirt covers the neck below its collar line.
      const float head =
          std::max(shape::HeadAndEarsCoverage(x, y), shape::NeckCoverage(x, y) * (1 - torso));
      // The largest weight, not the sum, so overlapping layers stay within 1.
      const float coverage = std::max({torso, backHair, head});
      if (coverage <= 0) {
        // Leaves the texel at its zero default, which is fully transparent.
        continue;
      }
      Rgb behind =
          torso > 0 ? Scale(look.shirt, 0.9f + 0.2f * ValueNoise(x / 4, y / 4, look.noiseSeed + 9))
                    : Scale(look.hair, 0.8f);
      // The head's share of what is covered. On the outline against the room, head equals coverage
      // and the ratio is 1, so no shirt or hair colour bleeds into the face's edge.
      const Rgb colour = head > 0 ? Mix(behind, Face(x, y, look), head / coverage) : behind;
      map.texels[static_cast<size_t>(j) * map.width + i] = Pack(colour, coverage);
    }
  }
  return map;
}

ColourMap BuildRoomMap(uint64_t seed) {
  SplitMix64 rng(seed ^ 0x800Au);
  const Rgb wall = Pick(kWallColours, rng);
  const auto noiseSeed = static_cast<uint32_t>(rng.Next());
  ColourMap map;
  map.width = kRoomWidth;
  map.height = kRoomHeight;
  map.texels.resize(static_cast<size_t>(kRoomWidth) * kRoomHeight);
  for (int j = 0; j < kRoomHeight; ++j) {
    // Runs from 0 to 1 inclusive, so the first and last rows lie exactly on the field's edges.
    const float w = static_cast<float>(j) / (kRoomHeight - 1);
    for (int i = 0; i < kRoomWidth; ++i) {
      const float u = static_cast<float>(i) / (kRoomWidth - 1);
      Rgb c = Scale(wall, 0.92f + 0.1f * w + 0.06f * FractalNoise(u * 8, w * 6, noiseSeed, 2));
      // A thin band: of the 240 rows, just 173 and 174 fall inside it.
      if (w > 0.72f && w < 0.732f) {
        c = {0.85f, 0.85f, 0.82f};  // rail
      } else if (w >= 0.732f) {
        c = Scale({0.25f, 0.42f, 0.45f}, 0.95f + 0.1f * ValueNoise(u * 40, w * 2, noiseSeed));
      }
      // A framed picture: sky over an orange field with a green hill.
      if (u > 0.08f && u < 0.28f && w > 0.15f && w < 0.42f) {
        const bool frame = u < 0.092f || u > 0.268f || w < 0.162f || w > 0.408f;
        // The sine covers almost one full wave across the picture, moving the hill's top between
        // 0.29 and 0.37.
        const float hill = 0.33f - 0.04f * std::sin((u - 0.08f) * 30);
        c = frame ? Rgb{0.35f, 0.22f, 0.12f}
                  : (w < 0.26f ? Rgb{0.35f, 0.50f, 0.80f}
                               : (w < hill ? Rgb{0.20f, 0.45f, 0.18f} : Rgb{0.85f, 0.50f, 0.20f}));
      }
      // A wooden door with two panels and a handle.
      if (u > 0.78f && u < 0.95f && w > 0.05f) {
        const float grain = ValueNoise(u * 200, w * 8, noiseSeed + 1);
        c = Scale({0.55f, 0.36f, 0.20f}, 0.85f + 0.25f * grain);
        const bool panel =
            (u > 0.80f && u < 0.93f) && ((w > 0.09f && w < 0.45f) || (w > 0.52f && w < 0.95f));
        if (panel) {
          c = Scale(c, 0.85f);
        }
        // Tested after the panels so that the handle lies over them.
        if (Ellipse(u, w, 0.8f, 0.5f, 0.007f, 0.009f) < 1) {
          c = {0.80f, 0.72f, 0.40f};
        }
      }
      map.texels[static_cast<size_t>(j) * kRoomWidth + i] = Pack(c, 1);
    }
  }
  return map;
}

}  // namespace vcam::scene
