// Light, defocus and sensor response of the virtual camera; the numbers are chosen so that the
// host's exposure control finds a good picture in the middle of its reach and can drive the
// frame into saturation or darkness at the ends.
#include "scene/optics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace vcam::scene {
namespace {

// Gain compounds per step instead of adding, so 16 steps multiply the signal by about 2.64, not by
// 2.
constexpr double kGainPerStep = 1.0 + 1.0 / 16;

// Iris sensor, at the reference sensitivity and the nominal distance: what a white reflector
// reads with every LED group at level 31, with the white light at 255, with the flash at 255,
// and from the room alone.
constexpr double kIrisLedFullScale = 220;
constexpr double kIrisWhiteFullScale = 90;
constexpr double kIrisFlashFullScale = 300;
// Added after the distance fall-off, so it is the same for subject and wall, but shutter and gain
// still scale it.
constexpr double kIrisAmbient = 12;
constexpr double kIrisReferenceShutter = 1.0 / 160;
constexpr int kIrisReferenceGain = 14;

// Depth of field, and how fast the blur grows beyond it (field units per millimetre).
constexpr double kDepthOfFieldMm = 15;
// One pixel of blur radius per 28 mm of miss when the source is 640 wide, and two pixels when it
// is 1280 wide.
constexpr double kBlurFieldPerMm = 1.0 / (640 * 28);

constexpr double kReadNoise = 0.9;
constexpr double kShotNoise = 0.05;

}  // namespace

// Unset sizes fall back in a chain: source to window, then sensor to source. The order matters
// because the sensor's fallback uses the source size already resolved.
FieldMap MakeFieldMap(const Readout& readout) {
  FieldMap map;
  map.width = readout.windowWidth;
  map.height = readout.windowHeight;
  const int sourceWidth = readout.sourceWidth > 0 ? readout.sourceWidth : readout.windowWidth;
  const int sourceHeight = readout.sourceHeight > 0 ? readout.sourceHeight : readout.windowHeight;
  const int sensorWidth = readout.sensorWidth > 0 ? readout.sensorWidth : sourceWidth;
  const int sensorHeight = readout.sensorHeight > 0 ? readout.sensorHeight : sourceHeight;
  // Leaves before the divisions below. The returned map then has zero dx and dy, so Column and
  // Row, which divide by them, must not be used on it.
  if (sourceWidth <= 0 || sourceHeight <= 0 || sensorWidth <= 0) {
    return map;
  }
  map.aspect = static_cast<double>(sensorHeight) / sensorWidth;
  map.pixelsPerField = sourceWidth;

  // The whole sensor is scaled onto the source; pixel centres sit at half-pixel offsets.
  const double fieldPerColumn = 1.0 / sourceWidth;
  // The height is spread over aspect, not 1, so a field unit is the same length on both axes even
  // when the source has other proportions than the sensor.
  const double fieldPerRow = map.aspect / sourceHeight;
  // Mirroring keeps the same window and only reverses the reading order: with aoiX 100 and a 200
  // wide window, column 0 looks at source column 299 and the last at 100.
  const double firstColumn = readout.mirror ? readout.aoiX + readout.windowWidth - 1 : readout.aoiX;
  const double firstRow = readout.flip ? readout.aoiY + readout.windowHeight - 1 : readout.aoiY;
  map.x0 = (firstColumn + 0.5) * fieldPerColumn;
  map.dx = readout.mirror ? -fieldPerColumn : fieldPerColumn;
  map.y0 = (firstRow + 0.5) * fieldPerRow;
  map.dy = readout.flip ? -fieldPerRow : fieldPerRow;
  return map;
}

Readout WholeFieldProbe(double aspect) {
  constexpr int kProbeWidth = 64;
  Readout readout;
  readout.windowWidth = readout.sourceWidth = readout.sensorWidth = kProbeWidth;
  // An aspect of 0.75 gives 48 rows. At least one row is kept, because MakeFieldMap gives up on a
  // zero height.
  readout.windowHeight = readout.sourceHeight = readout.sensorHeight =
      std::max(1, static_cast<int>(std::lround(kProbeWidth * aspect)));
  return readout;
}

double Sensitivity(const Exposure& exposure, double referenceShutterSeconds,
                   int referenceGainSteps) {
  const double shutter = std::max(0.0, exposure.shutterSeconds);
  const int gain = std::max(0, exposure.analogGain);
  // Exactly 1 at the reference setting. Against 1/160 s and gain 14, a 1/80 s shutter at gain 14
  // gives 2, and a zero shutter gives 0 whatever the gain.
  return shutter / referenceShutterSeconds * std::pow(kGainPerStep, gain - referenceGainSteps);
}

double FallOff(double distanceMm, double nominalMm) {
  // The floor bounds the brightness close up: with a nominal 300 mm the factor stops at 225.
  const double distance = std::max(distanceMm, 20.0);
  const double ratio = std::max(nominalMm, 1.0) / distance;
  return ratio * ratio;
}

std::array<bool, 3> LitLedGroups(int irSelection) {
  // Masked before the zero test, so a selection of 8 also counts as 0 and lights all groups.
  const int selection = irSelection & 7;
  if (selection == 0) {
    return {true, true, true};
  }
  return {(selection & 1) != 0, (selection & 2) != 0, (selection & 4) != 0};
}

IrisLight ComputeIrisLight(const Exposure& exposure, double subjectDistanceMm,
                           double wallDistanceMm) {
  const double sensitivity = Sensitivity(exposure, kIrisReferenceShutter, kIrisReferenceGain);
  const double level = std::clamp(exposure.irLevel, 0, 31) / 31.0;
  const double white = std::max(0, exposure.whiteLevel) / 255.0;
  int flashLevel = std::clamp(exposure.flashLevel, 0, 255);
  // Only a pulse without a level gets the default. A programmed level adds light even when no
  // pulse fires.
  if (exposure.flash && flashLevel == 0) {
    flashLevel = kDefaultFlashLevel;
  }
  const double flash = flashLevel / 255.0;
  const double nominal = exposure.nominalDistanceMm;

  const auto lit = LitLedGroups(exposure.irSelection);
  // Each group carries a fixed third, so one group at level 31 gives about 73 and all three give
  // 220.
  const double perGroup = kIrisLedFullScale * level / 3;
  const double cameraLight = white * kIrisWhiteFullScale + flash * kIrisFlashFullScale;

  IrisLight light;
  double leds = 0;
  const double subjectFallOff = FallOff(subjectDistanceMm, nominal);
  for (int g = 0; g < 3; ++g) {
    light.ledGroup[g] = lit[g] ? perGroup * subjectFallOff * sensitivity : 0;
    // Summed without fall-off or sensitivity, since subject and wall apply different fall-offs to
    // the same total below.
    leds += lit[g] ? perGroup : 0;
  }
  light.subject = ((leds + cameraLight) * subjectFallOff + kIrisAmbient) * sensitivity;
  light.wall =
      ((leds + cameraLight) * FallOff(wallDistanceMm, nominal) + kIrisAmbient) * sensitivity;
  return light;
}

int DefocusRadius(double distanceMm, double nominalMm, double pixelsPerField) {
  // Too near and too far blur alike. At 371 mm with focus at 300, the miss is 56 mm, which is
  // radius 2 for a 640 wide source.
  const double miss = std::abs(distanceMm - nominalMm) - kDepthOfFieldMm;
  if (miss <= 0) {
    return 0;
  }
  return static_cast<int>(std::lround(miss * kBlurFieldPerMm * pixelsPerField));
}

void BoxBlur(float* image, float* scratch, int width, int height, int radius) {
  if (radius <= 0 || width <= 0 || height <= 0) {
    return;
  }
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  for (int y = 0; y < height; ++y) {
    const float* in = image + static_cast<size_t>(y) * width;
    float* out = scratch + static_cast<size_t>(y) * width;
    float sum = 0;
    // Clamping repeats the edge pixel: radius 2 counts in[0] three times, then in[1] and in[2], so
    // dividing by 5 holds at the borders too.
    for (int k = -radius; k <= radius; ++k) {
      sum += in[std::clamp(k, 0, width - 1)];
    }
    for (int x = 0; x < width; ++x) {
      out[x] = sum * norm;
      // Adds the pixel entering the box and drops the one leaving, so the cost per pixel doesn't
      // depend on the radius.
      sum += in[std::min(x + radius + 1, width - 1)] - in[std::max(x - radius, 0)];
    }
  }
  // Vertical pass row by row with running column sums, so memory is walked in order.
  float* columnSum = scratch + static_cast<size_t>(width) * height;
  // The sums live in the extra row after the blurred image, and scratch may still hold values from
  // an earlier call.
  std::fill(columnSum, columnSum + width, 0.0f);
  for (int k = -radius; k <= radius; ++k) {
    const float* row = scratch + static_cast<size_t>(std::clamp(k, 0, height - 1)) * width;
    for (int x = 0; x < width; ++x) {
      columnSum[x] += row[x];
    }
  }
  for (int y = 0; y < height; ++y) {
    float* out = image + static_cast<size_t>(y) * width;
    const float* add = scratch + static_cast<size_t>(std::min(y + radius + 1, height - 1)) * width;
    const float* sub = scratch + static_cast<size_t>(std::max(y - radius, 0)) * width;
    for (int x = 0; x < width; ++x) {
      // Written before the sums slide to the next row. The image can be overwritten because this
      // pass reads only from scratch.
      out[x] = columnSum[x] * norm;
      columnSum[x] += add[x] - sub[x];
    }
  }
}

float VignetteX(double fieldX) {
  const double u = (fieldX - 0.5) / 0.5;
  return static_cast<float>(1.0 - 0.14 * u * u);
}

float VignetteY(double fieldY, double aspect) {
  const double v = (fieldY - aspect / 2) / (aspect / 2);
  // The top and bottom edges get 0.90 and the sides 0.86, so a corner ends at about 0.77.
  return static_cast<float>(1.0 - 0.10 * v * v);
}

SensorOutput::SensorOutput(uint64_t seed) : seed_(seed), gauss_(kGaussCount) {
  SplitMix64 rng(seed ^ 0x5E75E75E7ull);
  for (size_t i = 0; i < gauss_.size(); i += 2) {
    // Box-Muller: two normal deviates per pair of uniforms.
    const double u1 = std::max(rng.Uniform(), 1e-12);
    const double u2 = rng.Uniform();
    // The floor on u1 keeps the logarithm finite when the generator returns 0, and limits a
    // deviate to about 7.4.
    const double radius = std::sqrt(-2.0 * std::log(u1));
    gauss_[i] = static_cast<float>(radius * std::cos(2 * std::numbers::pi * u2));
    gauss_[i + 1] = static_cast<float>(radius * std::sin(2 * std::numbers::pi * u2));
  }
}

void SensorOutput::BeginFrame(const Exposure& exposure, int referenceGainSteps,
                              double timeSeconds) {
  const double gain = std::pow(kGainPerStep, std::max(0, exposure.analogGain) - referenceGainSteps);
  for (int level = 0; level < 256; ++level) {
    // Read noise variance grows with gain squared, shot noise variance with level times gain. At
    // the reference gain, level 200 gives a sigma of about 3.3.
    sigma_[level] = static_cast<float>(
        std::sqrt(kReadNoise * kReadNoise * gain * gain + kShotNoise * level * gain));
  }
  for (int i = 0; i < 256; ++i) {
    // The curve is copied, so the caller's pointer is needed only during this call.
    tone_[i] = exposure.toneCurve != nullptr ? exposure.toneCurve[i] : static_cast<uint8_t>(i);
  }
  // The time's bit pattern picks the starting point, so the same seed and time repeat the same
  // noise.
  SplitMix64 mix(seed_ ^ std::bit_cast<uint64_t>(timeSeconds));
  position_ = static_cast<size_t>(mix.Next());
}

// Needs BeginFrame first, as the tone table is all zero until then. Successive calls within a
// frame continue the noise stream instead of restarting it.
void SensorOutput::WriteGrey(const float* linear, size_t pixels, uint8_t* yuyv) {
  for (size_t i = 0; i < pixels; ++i) {
    yuyv[2 * i] = Next(linear[i]);
    yuyv[2 * i + 1] = 128;
  }
}

}  // namespace vcam::scene
