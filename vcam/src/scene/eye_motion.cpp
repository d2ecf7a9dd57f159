// Pupil reflex as a first-order response with a fast constriction and a slow recovery, and
// the eye's unrest as sums of a few seeded sine waves.
#include "scene/eye_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/noise.h"

namespace vcam::scene {
namespace {

constexpr double kConstrictSeconds = 0.1;  // ~95 % constricted 0.3 s after the flash
constexpr double kRecoverSeconds = 0.45;   // mostly recovered 1-2 s after it
constexpr double kReflexSeconds = 0.3;     // how long one flash keeps driving the reflex

}  // namespace

void PupilResponse::Approach(double target, double seconds) {
  const double tau = target > constriction_ ? kConstrictSeconds : kRecoverSeconds;
  constriction_ = target + (constriction_ - target) * std::exp(-seconds / tau);
}

double PupilResponse::Update(double timeSeconds, double steadyLight, bool flash,
                             double pauseSeconds) {
  if (!started_ || timeSeconds < time_) {
    started_ = true;
    constriction_ = steadyLight;
    reflexUntil_ = timeSeconds;
  } else {
    // Since the last frame the eye saw that frame's light, plus the tail of any flash reflex.
    double now = time_;
    if (now < reflexUntil_) {
      const double end = std::min(timeSeconds, reflexUntil_);
      Approach(1.0, end - now);
      now = end;
    }
    if (now < timeSeconds) {
      Approach(light_, timeSeconds - now);
    }
    if (pauseSeconds > 0) Approach(std::clamp(steadyLight, 0.0, 1.0), pauseSeconds);
  }
  time_ = timeSeconds;
  const double shown = constriction_;
  light_ = std::clamp(steadyLight, 0.0, 1.0);
  if (flash) {
    reflexUntil_ = timeSeconds + kReflexSeconds;
  }
  return shown;
}

EyeUnrest::EyeUnrest(uint64_t seed) {
  SplitMix64 rng(seed ^ 0x3E7ull);
  constexpr double kAmplitudesMm[3] = {0.05, 0.03, 0.02};
  constexpr double kFrequencies[3] = {0.9, 2.3, 5.1};
  constexpr double kHippus[3] = {0.015, 0.008, 0.004};
  constexpr double kHippusFrequencies[3] = {0.25, 0.6, 1.3};
  const double twoPi = 2 * std::numbers::pi;
  for (int i = 0; i < 3; ++i) {
    x_[i] = {kAmplitudesMm[i], kFrequencies[i] * rng.Uniform(0.8, 1.2), rng.Uniform(0, twoPi)};
    y_[i] = {kAmplitudesMm[i], kFrequencies[i] * rng.Uniform(0.8, 1.2), rng.Uniform(0, twoPi)};
    hippus_[i] = {kHippus[i], kHippusFrequencies[i] * rng.Uniform(0.8, 1.2), rng.Uniform(0, twoPi)};
  }
}

double EyeUnrest::Sum(const Wave (&waves)[3], double t) {
  double sum = 0;
  for (const Wave& w : waves) {
    sum += w.amplitude * std::sin(2 * std::numbers::pi * w.frequency * t + w.phase);
  }
  return sum;
}

void EyeUnrest::Jitter(double timeSeconds, double& dxMm, double& dyMm) const {
  dxMm = Sum(x_, timeSeconds);
  dyMm = Sum(y_, timeSeconds);
}

double EyeUnrest::Hippus(double timeSeconds) const {
  return Sum(hippus_, timeSeconds);
}

}  // namespace vcam::scene
