// What stands between the scene and the delivered bytes: where each delivered pixel looks in
// the field of view, how much light the registers let through, defocus, and the sensor's
// noise and tone curve.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/noise.h"
#include "scene/scene.h"

namespace vcam::scene {

// The field of view in "field units": the sensor is 1 wide and `aspect` tall, top-left at the
// origin. Delivered pixel (c, r) (after flip and mirror) looks at the field point
// (x0 + c * dx, y0 + r * dy); dx or dy is negative when the window is mirrored or flipped.
struct FieldMap {
  int width = 0, height = 0;
  double x0 = 0, dx = 0;
  double y0 = 0, dy = 0;
  double aspect = 0.75;
  double pixelsPerField = 0;  // source pixels across the field, the scale of radii in truth

  double FieldX(double column) const { return x0 + column * dx; }
  double FieldY(double row) const { return y0 + row * dy; }
  double Column(double fieldX) const { return (fieldX - x0) / dx; }
  double Row(double fieldY) const { return (fieldY - y0) / dy; }
};

FieldMap MakeFieldMap(const Readout& readout);

// The whole field at a few dozen pixels across, for cheap brightness estimates.
Readout WholeFieldProbe(double aspect);

// Shutter time times analogue gain, relative to a reference setting of the sensor.
double Sensitivity(const Exposure& exposure, double referenceShutterSeconds,
                   int referenceGainSteps);

// Inverse-square fall-off of the camera's own lights, relative to the nominal distance.
double FallOff(double distanceMm, double nominalMm);

// Which of the three infrared LED groups a selection lights. Selection 0 is the camera's
// default and lights all of them.
std::array<bool, 3> LitLedGroups(int irSelection);

// Brightness (0..255 scale before noise and tone curve) that a unit reflectance gets on the
// subject, on the background wall, and from each infrared LED group alone.
struct IrisLight {
  double subject = 0;
  double wall = 0;
  std::array<double, 3> ledGroup{};
};

IrisLight ComputeIrisLight(const Exposure& exposure, double subjectDistanceMm,
                           double wallDistanceMm);

// A flash pulse without a programmed level still fires at this level (register 54 scale).
inline constexpr int kDefaultFlashLevel = 32;

// Box radius in delivered pixels for a subject this far from the focal distance: sharp
// within the depth of field, then growing with the miss.
int DefocusRadius(double distanceMm, double nominalMm, double pixelsPerField);

// Separable box blur of radius `radius` with clamped edges. `scratch` holds at least
// width * height + width floats.
void BoxBlur(float* image, float* scratch, int width, int height, int radius);

// Brighter in the middle of the field than at its edges, as the LED cone and the lens give;
// one factor per axis, the fall-off is their product.
float VignetteX(double fieldX);
float VignetteY(double fieldY, double aspect);

// Clipped, rounded and passed through the tone curve (null: identity), without noise; for
// brightness estimates.
inline uint8_t ToneOf(const uint8_t* toneCurve, float linear) {
  int value = static_cast<int>(linear + 0.5f);
  value = value < 0 ? 0 : (value > 255 ? 255 : value);
  return toneCurve != nullptr ? toneCurve[value] : static_cast<uint8_t>(value);
}

// The sensor's last steps: shot and read noise that grow with gain, clipping to 8 bits, then
// the tone curve. Noise comes from a per-seed table of normal deviates read from a per-frame
// starting point, so a frame is a function of its inputs and no generator runs per pixel.
class SensorOutput {
 public:
  explicit SensorOutput(uint64_t seed);

  // Sets up noise level, tone curve and the noise stream for one frame.
  void BeginFrame(const Exposure& exposure, int referenceGainSteps, double timeSeconds);

  uint8_t Next(float linear) {
    int level = static_cast<int>(linear);
    level = level < 0 ? 0 : (level > 255 ? 255 : level);
    const float noisy = linear + sigma_[level] * gauss_[position_++ & kGaussMask];
    int value = static_cast<int>(noisy + 0.5f);
    value = value < 0 ? 0 : (value > 255 ? 255 : value);
    return tone_[value];
  }

  // Grey frame: luma from `linear`, neutral chroma.
  void WriteGrey(const float* linear, size_t pixels, uint8_t* yuyv);

 private:
  // Long enough that the repeat, a hundred rows apart at the smallest strip, never shows.
  static constexpr size_t kGaussCount = size_t{1} << 16;
  static constexpr size_t kGaussMask = kGaussCount - 1;

  uint64_t seed_;
  std::vector<float> gauss_;
  std::array<float, 256> sigma_{};
  std::array<uint8_t, 256> tone_{};
  size_t position_ = 0;
};

}  // namespace vcam::scene
