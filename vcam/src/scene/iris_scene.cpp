// The iris strip: the face map under the infrared light, both eyes with iris, pupil and the
// LEDs' corneal reflections drawn on top at full resolution, then defocus, sensor noise and
// the tone curve. The pupil's flash response and the eyes' jitter live here because they
// depend on the frames the camera has taken.
#include "scene/iris_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/eye_motion.h"
#include "scene/face_shapes.h"
#include "scene/iris_texture.h"
#include "scene/nir_face_map.h"
#include "scene/noise.h"
#include "scene/optics.h"
#include "scene/texture_taps.h"

namespace vcam::scene {
namespace {

// The wall is lit as if it stood at this fixed distance, whatever the subject's distance, so
// moving the subject changes the light on the face but not this input for the wall. Render and
// MeanLuma both pass it, which keeps metering and picture in step.
constexpr double kWallDistanceMm = 1200;
constexpr double kEyeHalfSpacingMm = shape::kEyeHalfSpacing;  // half the interpupillary distance
constexpr double kIrisRadiusMm = 6.3;
// Reflectances here are fractions that multiply light.subject directly, while the face map's bytes
// are multiplied by light.subject / 255. The pupil's 0.085 therefore matches a map byte of about
// 22.
constexpr float kPupilReflectance = 0.085f;
constexpr float kPrintedSpotReflectance = 0.85f;
// A corneal reflection is a tiny, very bright virtual image of an LED group: far above
// saturation, so it stays at 255 over the whole range the exposure control can reach.
constexpr double kSpotRadiusMm = 0.17;
constexpr float kSpotGain = 40;
// Where each LED group's reflection sits relative to the pupil centre, in iris radii; inside
// even a fully constricted pupil.
constexpr double kSpotOffsets[3][2] = {{-0.14, -0.07}, {0.14, -0.07}, {0.0, 0.12}};
constexpr int kIrisReferenceGain = 14;
// A drooping upper lid: skin a little darker than the cheeks, its lash line darker still.
constexpr float kLidReflectance = 0.62f;
constexpr float kLashReflectance = 0.30f;

// Kept in field units and ratios rather than pixels, so one pose serves the full frame and the
// metering probe alike. A pupil of 0.4 means 0.4 x 6.3 = 2.52 mm.
struct EyePose {
  double x = 0, y = 0;   // field position of the pupil centre
  double irisField = 0;  // iris radius in field units
  double pupil = 0;      // pupil radius in iris radii
};

// Field x runs from 0 to 1 across the picture and y uses the same unit, so the vertical centre is
// at aspect / 2. Drawing and ground truth read the same pose, which makes the reported eyes match
// the drawn ones.
struct Pose {
  bool present = false;
  bool spoof = false;
  double distanceMm = 0;
  double lidDroopMm = 0;
  double midX = 0, midY = 0;  // field position of the point between the eyes
  // The scale from subject millimetres to field units. The drawing code divides by it, so it must
  // stay above zero; MakePose's limits on both distances ensure that.
  double fieldPerMm = 0;
  EyePose eyes[2];  // the subject's right eye (image left), then the left eye
};

// Buffers for one readout size, kept between frames.
struct Raster {
  // Row-major light values before noise and the tone curve; they may lie far above white.
  std::vector<float> image;
  std::vector<float> scratch;
  // The horizontal part of the vignette depends on the column alone, so Rasterize computes it once
  // and every row reuses it.
  std::vector<float> vignetteX;
  // Built by DrawFace and read again by DrawEye, which ties the iris to the same texture positions
  // as the lids around it.
  ColumnTaps taps;

  // Shrinking a vector keeps its capacity, so going back to an earlier size allocates nothing. Old
  // pixel values may remain after a resize, which does no harm because DrawFace writes every pixel
  // first. The blur's scratch needs one row more than the image.
  void Resize(int width, int height, bool blur) {
    const size_t pixels = static_cast<size_t>(width) * height;
    image.resize(pixels);
    if (blur) {
      scratch.resize(pixels + width);
    }
    vignetteX.resize(static_cast<size_t>(width));
    taps.Resize(width);
  }
};

// Draws the picture in layers from a pose computed afresh for each call. Render advances the state
// that depends on time, while MeanLuma only reads it and draws a trial picture of the whole field.
// Both go through Rasterize and share faceRow_ as working space, so calls on one object must not
// overlap.
class IrisRenderer final : public Renderer {
 public:
  explicit IrisRenderer(uint64_t seed);

  void Render(const Readout& readout, const Exposure& exposure, const Subject& subject,
              double timeSeconds, uint8_t* out, GroundTruth* truth) override;
  double MeanLuma(const Exposure& exposure, const Subject& subject) const override;

 private:
  Pose MakePose(const Subject& subject, const Exposure& exposure, double aspect,
                double timeSeconds) const;
  void Rasterize(const FieldMap& map, const IrisLight& light, const Pose& pose,
                 Raster& raster) const;
  void DrawFace(const FieldMap& map, const IrisLight& light, const Pose& pose,
                Raster& raster) const;
  void DrawEye(const FieldMap& map, const IrisLight& light, const Pose& pose, int eye,
               Raster& raster) const;
  void DrawSpots(const FieldMap& map, const IrisLight& light, const Pose& pose, int eye,
                 Raster& raster) const;
  void DrawDroopingLid(const FieldMap& map, const IrisLight& light, const Pose& pose, int eye,
                       Raster& raster) const;
  float Opening(const Tap& column, const Tap& row) const;

  // Built once from the seed and only read afterwards.
  NirFaceMap face_;
  IrisTexture irises_[2];
  double basePupil_[2];
  EyeUnrest unrest_;
  PupilResponse pupil_;
  SensorOutput sensor_;
  Raster frame_;
  // Texture row blended for the current frame row; entries 0 and width + 1 are the wall.
  mutable std::vector<float> faceRow_;
  // Separate from frame_, so metering between frames does not resize the frame's buffers.
  mutable Raster probe_;
  // Shape of the last rendered readout, so that MeanLuma meters the same field. The initial value
  // serves a MeanLuma call that comes before any frame.
  double lastAspect_ = 0.75;
  double lastTime_ = 0;
};

// Gives each part of the person its own random stream, fixed by seed and salt. Drawing more
// numbers for one part leaves the others unchanged; changing a salt changes that part for every
// existing seed.
uint64_t SubSeed(uint64_t seed, uint64_t salt) {
  return SplitMix64(seed ^ salt).Next();
}

// The same seed gives the same person: face, both irises and resting pupils. Members are
// initialised in declaration order, so face_ must stay declared before faceRow_, whose size comes
// from the map's width plus a wall entry at either end.
IrisRenderer::IrisRenderer(uint64_t seed)
    : face_(BuildNirFaceMap(seed)),
      irises_{IrisTexture(SubSeed(seed, 0xA1)), IrisTexture(SubSeed(seed, 0xA2))},
      basePupil_{SplitMix64(SubSeed(seed, 0xB1)).Uniform(0.40, 0.45),
                 SplitMix64(SubSeed(seed, 0xB2)).Uniform(0.40, 0.45)},
      unrest_(SubSeed(seed, 0xC1)),
      sensor_(SubSeed(seed, 0xD1)),
      faceRow_(static_cast<size_t>(face_.width) + 2) {}

// Turns the subject's millimetres into field positions. It reads the pupil's current state without
// advancing it, so Render has to update pupil_ first.
Pose IrisRenderer::MakePose(const Subject& subject, const Exposure& exposure, double aspect,
                            double timeSeconds) const {
  Pose pose;
  pose.present = subject.present;
  pose.spoof = subject.spoof;
  pose.lidDroopMm = subject.lidDroopMm;
  // The lower limit keeps the division below away from zero.
  pose.distanceMm = std::clamp(subject.distanceMm, 50.0, 5000.0);
  const double nominal = std::max<double>(exposure.nominalDistanceMm, 1);
  // Size falls with distance: with a nominal distance of 300 mm and the subject at 600 mm, the
  // face is drawn at half its nominal scale.
  pose.fieldPerMm = nominal / pose.distanceMm / kIrisFieldWidthMm;
  double jitterX = 0, jitterY = 0;
  double hippus = 0;
  // A photo's eyes do not move and its pupils do not waver, so jitter and hippus stay zero; its
  // constriction is held at zero below for the same reason.
  if (!subject.spoof) {
    unrest_.Jitter(timeSeconds, jitterX, jitterY);
    hippus = unrest_.Hippus(timeSeconds);
  }
  // Offsets and jitter are millimetres at the subject, so the same movement shifts the picture
  // less when the subject is farther away.
  pose.midX = 0.5 + (subject.offsetXmm + jitterX) * pose.fieldPerMm;
  pose.midY = aspect / 2 + (subject.offsetYmm + jitterY) * pose.fieldPerMm;
  const double constriction = subject.spoof ? 0 : pupil_.Current();
  for (int e = 0; e < 2; ++e) {
    EyePose& eye = pose.eyes[e];
    eye.x = pose.midX + (e == 0 ? -kEyeHalfSpacingMm : kEyeHalfSpacingMm) * pose.fieldPerMm;
    eye.y = pose.midY;
    eye.irisField = kIrisRadiusMm * pose.fieldPerMm;
    // The flash response and the slow unrest both scale the resting size. With a resting pupil of
    // 0.42, no constriction and a hippus of 0.02, the result is 0.42 x 1.02 = 0.4284 iris radii.
    eye.pupil = basePupil_[e] * (1 - PupilResponse::kDepth * constriction) * (1 + hippus);
  }
  return pose;
}

void IrisRenderer::Render(const Readout& readout, const Exposure& exposure, const Subject& subject,
                          double timeSeconds, uint8_t* out, GroundTruth* truth) {
  const FieldMap map = MakeFieldMap(readout);
  // An unusable readout returns before any state changes: out is left unwritten, the truth is
  // reset if requested, and the pupil does not advance.
  if (map.width <= 0 || map.height <= 0 || map.pixelsPerField <= 0) {
    if (truth != nullptr) {
      *truth = GroundTruth{};
    }
    return;
  }
  lastAspect_ = map.aspect;
  lastTime_ = timeSeconds;

  // Visible light drives the pupil: the flash LEDs, and to a lesser degree the white light.
  const double steadyLight =
      std::max(exposure.flashLevel > 0 ? 1.0 : 0.0, 0.5 * std::max(0, exposure.whiteLevel) / 255);
  // Steady light is the stronger of two sources: any flash level above zero counts as 1, while
  // white light reaches at most 0.5, so a white level of 102 gives 0.2. This must precede
  // MakePose, which puts the new pupil size into the frame.
  pupil_.Update(timeSeconds, steadyLight, exposure.flash, exposure.pauseSeconds);

  const Pose pose = MakePose(subject, exposure, map.aspect, timeSeconds);
  const IrisLight light = ComputeIrisLight(exposure, pose.distanceMm, kWallDistanceMm);
  const int blur =
      pose.present ? DefocusRadius(pose.distanceMm, exposure.nominalDistanceMm, map.pixelsPerField)
                   : 0;
  // The blur's scratch is sized even while in focus: drifting out of focus allocates nothing.
  frame_.Resize(map.width, map.height, true);
  Rasterize(map, light, pose, frame_);
  // Blurring comes before noise and the tone curve. A reflection far above white thus spreads into
  // a wide saturated patch, and the noise itself stays unblurred.
  BoxBlur(frame_.image.data(), frame_.scratch.data(), map.width, map.height, blur);

  sensor_.BeginFrame(exposure, kIrisReferenceGain, timeSeconds);
  sensor_.WriteGrey(frame_.image.data(), static_cast<size_t>(map.width) * map.height, out);

  if (truth != nullptr) {
    // Index 0 is the subject's right eye, which lies on the image's left.
    EyeTruth* eyes[2] = {&truth->rightEye, &truth->leftEye};
    for (int e = 0; e < 2; ++e) {
      const EyePose& eye = pose.eyes[e];
      const double x = map.Column(eye.x);
      const double y = map.Row(eye.y);
      EyeTruth& t = *eyes[e];
      // Only the pupil's centre is tested, so an iris cut by the border can still count as
      // visible. Pixel centres are whole numbers: in a picture 640 columns wide, x = 639.4 is
      // inside and 639.5 is not. Position and radii are filled in even when the eye is not
      // visible.
      t.visible =
          pose.present && x >= -0.5 && x < map.width - 0.5 && y >= -0.5 && y < map.height - 0.5;
      t.x = x;
      t.y = y;
      t.irisRadius = eye.irisField * map.pixelsPerField;
      t.pupilRadius = eye.pupil * t.irisRadius;
    }
  }
}

// Predicts the mean brightness for an exposure without taking a frame: it draws the whole field at
// the last frame's time, leaving out blur and noise. The pupil keeps its current size, so trying
// several exposures in a row does not disturb it.
double IrisRenderer::MeanLuma(const Exposure& exposure, const Subject& subject) const {
  const FieldMap map = MakeFieldMap(WholeFieldProbe(lastAspect_));
  const Pose pose = MakePose(subject, exposure, map.aspect, lastTime_);
  const IrisLight light = ComputeIrisLight(exposure, pose.distanceMm, kWallDistanceMm);
  probe_.Resize(map.width, map.height, false);
  Rasterize(map, light, pose, probe_);
  double sum = 0;
  for (const float v : probe_.image) {
    // The curve is applied to each pixel before averaging, so a reflection counts at its toned
    // value rather than its raw one, which would pull the mean far up.
    sum += ToneOf(exposure.toneCurve, v);
  }
  return sum / static_cast<double>(probe_.image.size());
}

// The order matters. DrawFace fills the raster and builds the column taps, DrawEye blends the iris
// into the lid opening, DrawSpots lays reflections over the pupil, and the drooping lid comes last
// because it hides all of them.
void IrisRenderer::Rasterize(const FieldMap& map, const IrisLight& light, const Pose& pose,
                             Raster& raster) const {
  for (int c = 0; c < map.width; ++c) {
    raster.vignetteX[c] = VignetteX(map.FieldX(c));
  }
  DrawFace(map, light, pose, raster);
  // With nobody present DrawFace builds no taps, so the eye steps must not run on those of an
  // earlier frame.
  if (!pose.present) {
    return;
  }
  for (int e = 0; e < 2; ++e) {
    DrawEye(map, light, pose, e, raster);
    DrawSpots(map, light, pose, e, raster);
    DrawDroopingLid(map, light, pose, e, raster);
  }
}

// Resamples the face map in two passes: each picture row first blends two texture rows into
// faceRow_, then every column blends two neighbours from that row. This avoids repeating the
// vertical blend for each pixel.
void IrisRenderer::DrawFace(const FieldMap& map, const IrisLight& light, const Pose& pose,
                            Raster& raster) const {
  const float wallOutside = static_cast<float>(face_.wallReflectance * light.wall);
  if (!pose.present) {
    for (int r = 0; r < map.height; ++r) {
      const float level = wallOutside * VignetteY(map.FieldY(r), map.aspect);
      float* out = raster.image.data() + static_cast<size_t>(r) * map.width;
      for (int c = 0; c < map.width; ++c) {
        out[c] = level * raster.vignetteX[c];
      }
    }
    return;
  }

  // Texture column of a delivered column, in the subject's millimetres around the eyes.
  const double mmPerColumn = map.dx / pose.fieldPerMm;
  // Converts the first column to a texture position and passes the step between columns. With
  // texels of 0.5 mm and a map starting at -100 mm, a point at -20 mm falls on -40 + 200 = 160. A
  // negative map.dx gives a negative step and reads the texture mirrored.
  raster.taps.Build(
      (map.FieldX(0) - pose.midX) / pose.fieldPerMm / face_.texelMm - face_.x0Mm / face_.texelMm,
      mmPerColumn / face_.texelMm, face_.width);
  const int lo = raster.taps.Lo();
  const int hi = raster.taps.Hi();
  const float subjectScale = static_cast<float>(light.subject / 255);
  const float wallScale = static_cast<float>(light.wall / 255);
  // Shifting the pointer by one makes index -1 valid. A tap from -1 to width - 1 can then read its
  // right neighbour without a bounds test, and the map's edge fades into the wall.
  float* row = faceRow_.data() + 1;  // row[-1] and row[width] are the wall beyond the map
  row[-1] = row[face_.width] = wallOutside;

  for (int r = 0; r < map.height; ++r) {
    const double yMm = (map.FieldY(r) - pose.midY) / pose.fieldPerMm;
    const Tap rowTap = MakeTap((yMm - face_.y0Mm) / face_.texelMm, face_.height);
    // A missing texture row stands for the wall. At index -1 there is no row above and row 0 lies
    // below, so the map's top edge is blended with the wall too.
    const FaceTexel* above = rowTap.index >= 0 ? face_.Row(rowTap.index) : nullptr;
    const FaceTexel* below =
        rowTap.index + 1 < face_.height ? face_.Row(rowTap.index + 1) : nullptr;
    const float wb = rowTap.weight;
    for (int k = std::max(lo, 0); k <= std::min(hi, face_.width - 1); ++k) {
      // A texel stores its subject and wall shares separately because each is lit at its own
      // distance. An outline texel holding some of both stays right when only one of the lights
      // changes.
      const float a = above != nullptr ? above[k].subject * subjectScale + above[k].wall * wallScale
                                       : wallOutside;
      const float b = below != nullptr ? below[k].subject * subjectScale + below[k].wall * wallScale
                                       : wallOutside;
      row[k] = a + (b - a) * wb;
    }
    const float vy = VignetteY(map.FieldY(r), map.aspect);
    float* out = raster.image.data() + static_cast<size_t>(r) * map.width;
    for (int c = 0; c < map.width; ++c) {
      const Tap& t = raster.taps[c];
      const float left = row[t.index];
      // With left 40, right 60 and a weight of 0.25 the blend gives 45, before both vignette
      // factors.
      out[c] = (left + (row[t.index + 1] - left) * t.weight) * vy * raster.vignetteX[c];
    }
  }
}

// Reads how far the lids are open at a picture position by blending four texels, scaled to 0..1.
// Where any of the four would lie outside the map the result is 0, so no iris is drawn there.
float IrisRenderer::Opening(const Tap& column, const Tap& row) const {
  if (column.index < 0 || column.index + 1 >= face_.width || row.index < 0 ||
      row.index + 1 >= face_.height) {
    return 0;
  }
  const FaceTexel* above = face_.Row(row.index) + column.index;
  const FaceTexel* below = face_.Row(row.index + 1) + column.index;
  const float top = above[0].opening + (above[1].opening - above[0].opening) * column.weight;
  const float bottom = below[0].opening + (below[1].opening - below[0].opening) * column.weight;
  return (top + (bottom - top) * row.weight) * (1.0f / 255);
}

// Paints iris and pupil over the face in units of iris radii, with the pupil's centre as origin.
// The face map's opening masks the result, so lids already drawn by DrawFace stay in front.
void IrisRenderer::DrawEye(const FieldMap& map, const IrisLight& light, const Pose& pose, int e,
                           Raster& raster) const {
  const EyePose& eye = pose.eyes[e];
  const double centreColumn = map.Column(eye.x);
  const double centreRow = map.Row(eye.y);
  // Columns and rows have separate radii because their pixel pitch can differ, and the absolute
  // value allows for mirrored readouts.
  const double radiusColumns = eye.irisField / std::abs(map.dx);
  const double radiusRows = eye.irisField / std::abs(map.dy);
  const int c0 = std::max(0, static_cast<int>(std::floor(centreColumn - radiusColumns - 1)));
  const int c1 =
      std::min(map.width - 1, static_cast<int>(std::ceil(centreColumn + radiusColumns + 1)));
  const int r0 = std::max(0, static_cast<int>(std::floor(centreRow - radiusRows - 1)));
  const int r1 = std::min(map.height - 1, static_cast<int>(std::ceil(centreRow + radiusRows + 1)));
  // The eye lies wholly outside the picture.
  if (c0 > c1 || r0 > r1) {
    return;
  }
  const auto pixelsPerRadius = static_cast<float>(radiusColumns);
  // One pixel beyond the rim, expressed in iris radii, leaves room for the soft edge: a radius of
  // 20 columns gives 1.05.
  const float limit = 1 + 1 / pixelsPerRadius;
  const auto pupil = static_cast<float>(eye.pupil);
  const float subjectScale = static_cast<float>(light.subject);
  const IrisTexture& iris = irises_[e];
  const auto uStep = static_cast<float>(map.dx / eye.irisField);
  const auto uFirst = static_cast<float>((map.FieldX(c0) - eye.x) / eye.irisField);

  for (int r = r0; r <= r1; ++r) {
    const auto v = static_cast<float>((map.FieldY(r) - eye.y) / eye.irisField);
    // Besides saving work, this keeps the square root for the chord below from getting a negative
    // argument.
    if (std::abs(v) >= limit) {
      continue;
    }
    const double yMm = (map.FieldY(r) - pose.midY) / pose.fieldPerMm;
    const Tap rowTap = MakeTap((yMm - face_.y0Mm) / face_.texelMm, face_.height);
    const float rowScale = subjectScale * VignetteY(map.FieldY(r), map.aspect);
    float* out = raster.image.data() + static_cast<size_t>(r) * map.width;
    // Only the columns this row's chord of the iris disc crosses.
    const double chord = std::sqrt(limit * limit - v * v) * radiusColumns;
    // With a radius of 20 columns, a limit of 1.05 and v = 0.6, the chord is sqrt(1.1025 - 0.36) x
    // 20, about 17.2 columns to either side.
    const int first = std::max(c0, static_cast<int>(std::floor(centreColumn - chord)));
    const int last = std::min(c1, static_cast<int>(std::ceil(centreColumn + chord)));
    for (int c = first; c <= last; ++c) {
      const float u = uFirst + static_cast<float>(c - c0) * uStep;
      const float r2 = u * u + v * v;
      if (r2 >= limit * limit) {
        continue;
      }
      const float opening = Opening(raster.taps[c], rowTap);
      if (opening <= 0) {
        continue;
      }
      const float radius = std::sqrt(r2);
      // A one-pixel ramp centred on the rim smooths the edge: full cover half a pixel inside, 0.5
      // on the rim, none half a pixel outside. The pupil's edge below works the same way.
      const float limbus = std::clamp((1 - radius) * pixelsPerRadius + 0.5f, 0.0f, 1.0f);
      const float inPupil = std::clamp((pupil - radius) * pixelsPerRadius + 0.5f, 0.0f, 1.0f);
      float reflectance = kPupilReflectance;
      if (inPupil < 1) {
        // Pixels on the pupil's edge sample the iris no deeper than its inner border. With a pupil
        // of 0.4, a radius of 0.39 and 20 pixels per radius, inPupil is 0.7, and the other 0.3
        // comes from the texture at 0.4.
        const float irisValue = iris.Sample(u, v, std::max(radius, pupil), pupil);
        reflectance = inPupil * kPupilReflectance + (1 - inPupil) * irisValue;
      }
      const float value = reflectance * rowScale * raster.vignetteX[c];
      out[c] += (value - out[c]) * opening * limbus;
    }
  }
}

// Places the LED reflections relative to the pupil's centre, so they move with the eye and spread
// apart as the iris grows. The dot's own radius is in millimetres and scales with distance.
void IrisRenderer::DrawSpots(const FieldMap& map, const IrisLight& light, const Pose& pose, int e,
                             Raster& raster) const {
  const EyePose& eye = pose.eyes[e];
  const double radiusField = kSpotRadiusMm * pose.fieldPerMm;
  const double pixelsPerField = 1 / std::abs(map.dx);
  const auto radiusPixels = static_cast<float>(radiusField * pixelsPerField);
  for (int g = 0; g < 3; ++g) {
    // A photo shows the reflections it was taken with, lit or not.
    if (!pose.spoof && light.ledGroup[g] <= 0) {
      continue;
    }
    const double sx = eye.x + kSpotOffsets[g][0] * eye.irisField;
    const double sy = eye.y + kSpotOffsets[g][1] * eye.irisField;
    const double column = map.Column(sx);
    const double row = map.Row(sy);
    const double rowRadius = radiusField / std::abs(map.dy);
    const int c0 = std::max(0, static_cast<int>(std::floor(column - radiusPixels - 1)));
    const int c1 = std::min(map.width - 1, static_cast<int>(std::ceil(column + radiusPixels + 1)));
    const int r0 = std::max(0, static_cast<int>(std::floor(row - rowRadius - 1)));
    const int r1 = std::min(map.height - 1, static_cast<int>(std::ceil(row + rowRadius + 1)));
    // A live reflection takes its strength from its own LED group, while a printed one is lit like
    // the rest of the paper and so stays near ordinary brightness.
    const float peak = kSpotGain * static_cast<float>(light.ledGroup[g]);
    const float printed = kPrintedSpotReflectance * static_cast<float>(light.subject);
    for (int r = r0; r <= r1; ++r) {
      // Distances in column pixels, so the spot stays round on an anisotropic readout.
      const auto dy = static_cast<float>((map.FieldY(r) - sy) * pixelsPerField);
      const float printedRow = printed * VignetteY(map.FieldY(r), map.aspect);
      float* out = raster.image.data() + static_cast<size_t>(r) * map.width;
      for (int c = c0; c <= c1; ++c) {
        const auto dx = static_cast<float>((map.FieldX(c) - sx) * pixelsPerField);
        // Cover falls over one pixel around the spot's rim: with a radius of 3 it is 1 at distance
        // 2.5, 0.5 at 3 and 0 at 3.5. A spot smaller than a pixel still shows, more weakly: radius
        // 0.2 gives at most 0.7.
        const float cover =
            std::clamp(radiusPixels - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
        if (pose.spoof) {
          out[c] += (printedRow * raster.vignetteX[c] - out[c]) * cover;  // ink, no mirror
        } else {
          // Mirrored light adds to what is already there, so the pupil's own value remains and
          // overlapping spots sum up.
          out[c] += peak * cover;
        }
      }
    }
  }
}

// The upper lid lowered by the subject's droop at the middle of the eye, less towards the
// corners as a lid hangs, over everything between its natural line and its new edge.
void IrisRenderer::DrawDroopingLid(const FieldMap& map, const IrisLight& light, const Pose& pose,
                                   int e, Raster& raster) const {
  // Without droop the lid painted in the face map is already right.
  if (pose.lidDroopMm <= 0) {
    return;
  }
  const EyePose& eye = pose.eyes[e];
  const double mmPerColumn = std::abs(map.dx) / pose.fieldPerMm;
  const double mmPerRow = std::abs(map.dy) / pose.fieldPerMm;
  const double centreColumn = map.Column(eye.x);
  const double centreRow = map.Row(eye.y);
  const double halfWidth = shape::kFissureHalfWidth;
  const int c0 = std::max(0, static_cast<int>(centreColumn - halfWidth / mmPerColumn));
  const int c1 = std::min(map.width - 1, static_cast<int>(centreColumn + halfWidth / mmPerColumn));
  const double top = -shape::kUpperLidHeight - 1;
  const double bottom = -shape::kUpperLidHeight + pose.lidDroopMm + 1;
  const int r0 = std::max(0, static_cast<int>(centreRow + std::min(top, bottom) / mmPerRow));
  const int r1 = std::min(map.height - 1, static_cast<int>(centreRow + bottom / mmPerRow) + 1);
  // Towards the nose is away from the other eye's side of the face.
  const float nose = e == 0 ? 1.0f : -1.0f;
  const float subjectScale = static_cast<float>(light.subject);
  for (int r = r0; r <= r1; ++r) {
    const auto y = static_cast<float>((map.FieldY(r) - eye.y) / pose.fieldPerMm);
    const float rowScale = subjectScale * VignetteY(map.FieldY(r), map.aspect);
    float* out = raster.image.data() + static_cast<size_t>(r) * map.width;
    for (int c = c0; c <= c1; ++c) {
      // Positive u points to the nose for both eyes, the same convention as EyeAt, so one lid
      // formula serves the left and the right eye.
      const auto u = static_cast<float>(nose * (map.FieldX(c) - eye.x) / pose.fieldPerMm);
      const float t = u / shape::kFissureHalfWidth;
      // Beyond the corners there is no lid to lower, and a negative base would make the power
      // below return NaN.
      if (std::abs(t) >= 1) {
        continue;
      }
      const float hang = std::pow(1 - t * t, 0.85f);
      // This repeats EyeAt's upper lid curve, so the lowered lid starts exactly where the face
      // map's lid ends; change both together. With 2 mm of droop, the middle goes from -6.1 to
      // -4.1 mm, while at t = 0.6 the hang is about 0.68 and the lid drops only 1.37 mm.
      const float natural = 0.5f * t - shape::kUpperLidHeight * hang;
      const float edge = natural + static_cast<float>(pose.lidDroopMm) * hang;
      if (y < natural || y > edge + 0.35f) {
        continue;
      }
      // The lid is opaque down to its new edge and fades out over the 0.35 mm below it.
      const float cover = SmoothStep(0, 0.35f, edge + 0.35f - y);
      // The lash line is centred 0.3 mm above the new edge, so it travels down with the lid.
      const float lash = shape::Band(edge - y - 0.3f, 0.3f, 0.15f);
      const float reflectance = kLidReflectance + (kLashReflectance - kLidReflectance) * lash;
      const float value = reflectance * rowScale * raster.vignetteX[c];
      out[c] += (value - out[c]) * cover;
    }
  }
}

}  // namespace

// Each call creates an independent renderer with its own pupil state and buffers; equal seeds give
// the same face and eyes.
std::unique_ptr<Renderer> MakeIrisRenderer(uint64_t seed) {
  return std::make_unique<IrisRenderer>(seed);
}

}  // namespace vcam::scene
