// The colour face picture: the person's map over the room's, lit by the room and by the
// camera's white, infrared and flash lights, then sensor noise on luma, the tone curve, and
// 4:2:2 chroma.
#include "scene/face_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "scene/face_colour_map.h"
#include "scene/noise.h"
#include "scene/optics.h"
#include "scene/texture_taps.h"

namespace vcam::scene {
namespace {

// A white reflector's reading per unit of each light at the reference sensitivity (1/60 s,
// gain step 0): the room's light (warm), and the camera's white LEDs (cool), flash and the
// little infrared that passes the colour sensor's filter, all at the nominal distance.
constexpr std::array<double, 3> kRoomLight = {200, 192, 176};
constexpr std::array<double, 3> kWhiteTint = {0.95, 1.0, 1.08};
// Readings at full level and nominal distance: white and flash levels run to 255, infrared to 31.
// The tint is 1.0 in green, so the white figure is the green reading.
constexpr double kWhiteFullScale = 160;
constexpr double kFlashFullScale = 400;
constexpr double kInfraredFullScale = 15;
constexpr double kRoomDistanceMm = 1500;
constexpr double kReferenceShutter = 1.0 / 60;
constexpr int kReferenceGain = 0;
constexpr double kEyeRowOfField = 0.45;  // the eyes sit a little above the middle

using Light = std::array<float, 3>;

// Where the point between the eyes falls, in field units, and how many field units a millimetre of
// the person spans.
struct Pose {
  bool present = false;
  double midX = 0, midY = 0;
  double fieldPerMm = 0;
};

struct Lights {
  Light person{}, room{};
};

// Per-column data that Prepare fills and RasterRow reads, plus the finished row. Frames and
// metering probes have separate ones, as their widths can differ.
struct FaceRaster {
  ColumnTaps person, room;
  std::vector<float> vignetteX;
  std::vector<float> line;  // one row of linear RGB

  void Resize(int width) {
    person.Resize(width);
    room.Resize(width);
    vignetteX.resize(static_cast<size_t>(width));
    line.resize(static_cast<size_t>(width) * 3);
  }
};

// The weights add up to 1, so a grey pixel's luma equals its channel value.
float Luma(const float* rgb) {
  return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
}

class FaceRenderer final : public Renderer {
 public:
  // The row buffers hold one spare texel at either end. Their sizes come from the maps, so person_
  // and room_ must stay declared before them.
  explicit FaceRenderer(uint64_t seed)
      : person_(BuildPersonMap(seed)),
        room_(BuildRoomMap(seed)),
        sensor_(SplitMix64(seed ^ 0xF5u).Next()),
        personRow_((static_cast<size_t>(person_.width) + 2) * 4),
        roomRow_((static_cast<size_t>(room_.width) + 2) * 3) {}

  void Render(const Readout& readout, const Exposure& exposure, const Subject& subject,
              double timeSeconds, uint8_t* out, GroundTruth* truth) override;
  double MeanLuma(const Exposure& exposure, const Subject& subject) const override;

 private:
  static Pose MakePose(const Subject& subject, const Exposure& exposure, double aspect);
  static Lights MakeLights(const Exposure& exposure, double distanceMm);
  void Prepare(const FieldMap& map, const Pose& pose, FaceRaster& raster) const;
  void RasterRow(const FieldMap& map, const Pose& pose, const Lights& lights, int row,
                 FaceRaster& raster) const;

  ColourMap person_, room_;
  SensorOutput sensor_;
  FaceRaster frame_;
  mutable FaceRaster probe_;
  // Scratch rows shared by Render and the const MeanLuma, so the two must not run at the same time
  // on one renderer.
  mutable std::vector<float> personRow_;  // premultiplied RGB and coverage, per texel
  mutable std::vector<float> roomRow_;
  // The shape of the latest rendered frame, which MeanLuma meters with; 3:4 until a frame has been
  // rendered.
  double lastAspect_ = 0.75;
};

Pose FaceRenderer::MakePose(const Subject& subject, const Exposure& exposure, double aspect) {
  Pose pose;
  pose.present = subject.present;
  // Keeps the division below away from zero and bounds the person's size in the picture.
  const double distance = std::clamp(subject.distanceMm, 50.0, 5000.0);
  // Size goes inversely with distance: at twice the nominal distance the person appears half as
  // large.
  pose.fieldPerMm = std::max<double>(exposure.nominalDistanceMm, 1) / distance / kFaceFieldWidthMm;
  pose.midX = 0.5 + subject.offsetXmm * pose.fieldPerMm;
  // Vertical field units run from 0 to the aspect, not to 1: with aspect 0.75 and no offset the
  // eyes sit at 0.3375.
  pose.midY = aspect * kEyeRowOfField + subject.offsetYmm * pose.fieldPerMm;
  return pose;
}

Lights FaceRenderer::MakeLights(const Exposure& exposure, double distanceMm) {
  const double sensitivity = Sensitivity(exposure, kReferenceShutter, kReferenceGain);
  int flashLevel = std::clamp(exposure.flashLevel, 0, 255);
  // A flash requested without a level still fires, at the default strength.
  if (exposure.flash && flashLevel == 0) {
    flashLevel = kDefaultFlashLevel;
  }
  const double white = std::max(0, exposure.whiteLevel) / 255.0 * kWhiteFullScale;
  const double neutral = flashLevel / 255.0 * kFlashFullScale +
                         std::clamp(exposure.irLevel, 0, 31) / 31.0 * kInfraredFullScale;
  const double nominal = exposure.nominalDistanceMm;
  // The camera's lights weaken with distance, so person and room get different amounts of them.
  // The room's own light does not come from the camera and is added below without fall-off.
  const double personFallOff = FallOff(distanceMm, nominal);
  const double roomFallOff = FallOff(kRoomDistanceMm, nominal);
  Lights lights;
  for (int i = 0; i < 3; ++i) {
    const double camera = white * kWhiteTint[i] + neutral;
    lights.person[i] = static_cast<float>((kRoomLight[i] + camera * personFallOff) * sensitivity);
    lights.room[i] = static_cast<float>((kRoomLight[i] + camera * roomFallOff) * sensitivity);
  }
  return lights;
}

// Does the per-column work once for the whole frame. It must run with the same map and pose before
// RasterRow, which looks up these taps for its row.
void FaceRenderer::Prepare(const FieldMap& map, const Pose& pose, FaceRaster& raster) const {
  raster.Resize(map.width);
  for (int c = 0; c < map.width; ++c) {
    raster.vignetteX[c] = VignetteX(map.FieldX(c));
  }
  // The room spans the field; beyond its edges the edge texels continue.
  const double roomScale = room_.width - 1;
  // Field position 0..1 maps to texel 0..width - 1, matching a map whose texel centres lie on the
  // edges.
  raster.room.Build(map.FieldX(0) * roomScale, map.dx * roomScale, room_.width);
  if (pose.present) {
    // From field units to millimetres from the eyes, then to texels: a column at midX gives (0 +
    // 240) / 0.6 = 400, the middle of the 801 columns.
    raster.person.Build(
        ((map.FieldX(0) - pose.midX) / pose.fieldPerMm - person_.x0Mm) / person_.texelMm,
        map.dx / pose.fieldPerMm / person_.texelMm, person_.width);
  }
}

// Blends two map rows vertically into the scratch rows, lights them, then samples those across the
// columns, lays the person over the room and applies the vignette. Splitting the two directions
// means a texel shared by several columns is blended and lit once.
void FaceRenderer::RasterRow(const FieldMap& map, const Pose& pose, const Lights& lights, int r,
                             FaceRaster& raster) const {
  const double fieldY = map.FieldY(r);
  const Tap roomTap =
      MakeTap(std::clamp(fieldY / map.aspect, 0.0, 1.0) * (room_.height - 1), room_.height);
  // At the top or bottom the tap can name a row outside the map; clamping repeats the edge row.
  const ColourTexel* roomAbove = room_.Row(std::max(roomTap.index, 0));
  const ColourTexel* roomBelow = room_.Row(std::min(roomTap.index + 1, room_.height - 1));
  // Points past the spare texel, so indexes -1 and width are valid too.
  float* room = roomRow_.data() + 3;
  for (int k = std::max(raster.room.Lo(), 0); k <= std::min(raster.room.Hi(), room_.width - 1);
       ++k) {
    const ColourTexel& a = roomAbove[k];
    const ColourTexel& b = roomBelow[k];
    room[3 * k] = (a.r + (b.r - a.r) * roomTap.weight) * lights.room[0] * (1.0f / 255);
    room[3 * k + 1] = (a.g + (b.g - a.g) * roomTap.weight) * lights.room[1] * (1.0f / 255);
    room[3 * k + 2] = (a.b + (b.b - a.b) * roomTap.weight) * lights.room[2] * (1.0f / 255);
  }
  for (int i = 0; i < 3; ++i) {
    // The spare entries repeat the edge texels, so the wall continues past the map's ends instead
    // of fading to black.
    room[-3 + i] = room[i];
    room[3 * room_.width + i] = room[3 * (room_.width - 1) + i];
  }

  float* person = personRow_.data() + 4;
  Tap personTap;
  if (pose.present) {
    const double yMm = (fieldY - pose.midY) / pose.fieldPerMm;
    personTap = MakeTap((yMm - person_.y0Mm) / person_.texelMm, person_.height);
    // A row outside the person's map stays null and counts as zero, so the figure fades to
    // transparent at the border rather than being smeared onwards.
    const ColourTexel* above = personTap.index >= 0 ? person_.Row(personTap.index) : nullptr;
    const ColourTexel* below =
        personTap.index + 1 < person_.height ? person_.Row(personTap.index + 1) : nullptr;
    // Light scales the colours but not the coverage, which has to remain 0..1 for the blend.
    const float scale[4] = {lights.person[0] / 255, lights.person[1] / 255, lights.person[2] / 255,
                            1.0f / 255};
    for (int k = std::max(raster.person.Lo(), 0);
         k <= std::min(raster.person.Hi(), person_.width - 1); ++k) {
      const uint8_t* a = above != nullptr ? &above[k].r : nullptr;
      const uint8_t* b = below != nullptr ? &below[k].r : nullptr;
      for (int i = 0; i < 4; ++i) {
        const float va = a != nullptr ? a[i] : 0.0f;
        const float vb = b != nullptr ? b[i] : 0.0f;
        person[4 * k + i] = (va + (vb - va) * personTap.weight) * scale[i];
      }
    }
    for (int i = 0; i < 4; ++i) {
      // Transparent ends, unlike the room's repeated ones: nothing of the person exists beyond the
      // map.
      person[-4 + i] = 0;
      person[4 * person_.width + i] = 0;
    }
  }

  const float vy = VignetteY(fieldY, map.aspect);
  float* line = raster.line.data();
  for (int c = 0; c < map.width; ++c) {
    const Tap& rt = raster.room[c];
    const float* r0 = room + 3 * rt.index;
    float rgb[3] = {r0[0] + (r0[3] - r0[0]) * rt.weight, r0[1] + (r0[4] - r0[1]) * rt.weight,
                    r0[2] + (r0[5] - r0[2]) * rt.weight};
    if (pose.present) {
      const Tap& pt = raster.person[c];
      const float* p0 = person + 4 * pt.index;
      const float alpha = p0[3] + (p0[7] - p0[3]) * pt.weight;
      for (int i = 0; i < 3; ++i) {
        // The person's colour already contains its coverage, so only the room is weighted: with
        // alpha 0.5, 60 over a room value of 100 gives 60 + 50 = 110. Multiplying by alpha again
        // would darken the outlines.
        rgb[i] = p0[i] + (p0[4 + i] - p0[i]) * pt.weight + (1 - alpha) * rgb[i];
      }
    }
    // Applied after the blend, so person and room darken alike towards the corners.
    const float v = vy * raster.vignetteX[c];
    line[3 * c] = rgb[0] * v;
    line[3 * c + 1] = rgb[1] * v;
    line[3 * c + 2] = rgb[2] * v;
  }
}

void FaceRenderer::Render(const Readout& readout, const Exposure& exposure, const Subject& subject,
                          double timeSeconds, uint8_t* out, GroundTruth* truth) {
  if (truth != nullptr) {
    *truth = GroundTruth{};  // the face sensor reports no eyes
  }
  const FieldMap map = MakeFieldMap(readout);
  // An empty readout leaves the output buffer and the remembered aspect untouched.
  if (map.width <= 0 || map.height <= 0 || map.pixelsPerField <= 0) {
    return;
  }
  lastAspect_ = map.aspect;
  const Pose pose = MakePose(subject, exposure, map.aspect);
  const Lights lights = MakeLights(exposure, subject.distanceMm);
  Prepare(map, pose, frame_);
  // Hands over the frame's exposure and time once, before the first Next, which then gets just a
  // luma value per pixel.
  sensor_.BeginFrame(exposure, kReferenceGain, timeSeconds);
  uint8_t* dst = out;
  const int pairs = map.width / 2;
  for (int r = 0; r < map.height; ++r) {
    RasterRow(map, pose, lights, r, frame_);
    const float* line = frame_.line.data();
    // Two pixels of three floats become four bytes: luma, blue difference, luma, red difference.
    for (int p = 0; p < pairs; ++p, line += 6, dst += 4) {
      const float y0 = Luma(line);
      const float y1 = Luma(line + 3);
      const uint8_t out0 = sensor_.Next(y0);
      const uint8_t out1 = sensor_.Next(y1);
      // Chroma follows what the tone curve and clipping did to luma, so highlights wash out.
      const float sum = y0 + y1;
      // How much the output luma differs from the input: if 400 comes out as 150 + 150, chroma
      // shrinks to 0.75. Near black the ratio would be meaningless or divide by zero, so it stays
      // 1.
      const float gain = sum > 1 ? (out0 + out1) / sum : 1.0f;
      // Blue minus luma, averaged over the pair. Blue values adding up to 300 against a luma sum
      // of 200 give 100 / 3.464, about 29, stored as 157 at gain 1; a grey pair gives 128.
      const float u = (line[2] + line[5] - sum) / (2 * 1.732f) * gain;
      const float v = (line[0] + line[3] - sum) / (2 * 1.365f) * gain;
      dst[0] = out0;
      // Strong colours can pass the byte range, so the value is clamped before the narrowing cast,
      // which would otherwise wrap.
      dst[1] = static_cast<uint8_t>(std::clamp(std::lround(128 + u), 0l, 255l));
      dst[2] = out1;
      dst[3] = static_cast<uint8_t>(std::clamp(std::lround(128 + v), 0l, 255l));
    }
    // Writes two bytes, so a row takes twice its width in bytes for odd widths too: width 5 gives
    // 8 + 2 = 10.
    if (map.width % 2 != 0) {  // a lone last pixel keeps neutral chroma
      dst[0] = sensor_.Next(Luma(line));
      dst[1] = 128;
      dst += 2;
    }
  }
}

// Rasters a probe of the whole field by the same path as a frame, but leaves sensor_ alone, so
// metering adds no noise and does not disturb the frames' output.
double FaceRenderer::MeanLuma(const Exposure& exposure, const Subject& subject) const {
  const FieldMap map = MakeFieldMap(WholeFieldProbe(lastAspect_));
  const Pose pose = MakePose(subject, exposure, map.aspect);
  const Lights lights = MakeLights(exposure, subject.distanceMm);
  Prepare(map, pose, probe_);
  double sum = 0;
  for (int r = 0; r < map.height; ++r) {
    RasterRow(map, pose, lights, r, probe_);
    for (int c = 0; c < map.width; ++c) {
      // The curve is applied per pixel before averaging; applied to the mean it would give a
      // different figure from what the picture shows.
      sum += ToneOf(exposure.toneCurve, Luma(&probe_.line[3 * static_cast<size_t>(c)]));
    }
  }
  return sum / (static_cast<double>(map.width) * map.height);
}

}  // namespace

std::unique_ptr<Renderer> MakeFaceRenderer(uint64_t seed) {
  return std::make_unique<FaceRenderer>(seed);
}

}  // namespace vcam::scene
