// The subject's own motion per scenario, driven by the camera's frame clock so a run repeats
// exactly, with the operator's overrides laid on top.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/noise.h"
#include "scene/scene.h"

namespace vcam::scene {
namespace {

// "approach": walk in from afar, settle near the focal distance, hold still, step away, stay
// away, and start over.
constexpr double kWalkInSeconds = 3.0;
constexpr double kSettleSeconds = 1.0;
constexpr double kHoldSeconds = 4.0;
constexpr double kLeaveSeconds = 1.5;
constexpr double kAwaySeconds = 2.0;
constexpr double kLoopSeconds =
    kWalkInSeconds + kSettleSeconds + kHoldSeconds + kLeaveSeconds + kAwaySeconds;

constexpr double kStartDistanceMm = 700;
constexpr double kLeaveDistanceMm = 750;
constexpr double kSettleOvershootMm = 8;  // arrives a little behind focus, then eases in
// What the distance sensor sees with nobody in front of it: the room behind.
constexpr double kNobodyDistanceMm = 1000;
constexpr double kStartOffsetXmm = 12, kStartOffsetYmm = -8;
constexpr double kLeaveOffsetXmm = -20;

Subject Approach(double clock, double nominal) {
  Subject s;
  double t = std::fmod(clock, kLoopSeconds);
  if (t < kWalkInSeconds) {
    const double k = t / kWalkInSeconds;
    const double ease = 1 - (1 - k) * (1 - k) * (1 - k);
    s.distanceMm = kStartDistanceMm + (nominal + kSettleOvershootMm - kStartDistanceMm) * ease;
    s.offsetXmm = kStartOffsetXmm * (1 - ease);
    s.offsetYmm = kStartOffsetYmm * (1 - ease);
    return s;
  }
  t -= kWalkInSeconds;
  if (t < kSettleSeconds) {
    s.distanceMm = nominal + kSettleOvershootMm *
                                 (1 - SmoothStep(0, 1, static_cast<float>(t / kSettleSeconds)));
    return s;
  }
  t -= kSettleSeconds;
  if (t < kHoldSeconds) {
    s.distanceMm = nominal + 1.0 * std::sin(2 * std::numbers::pi * 0.3 * t);  // breathing
    return s;
  }
  t -= kHoldSeconds;
  if (t < kLeaveSeconds) {
    const double k = t / kLeaveSeconds;
    const double ease = k * k;
    s.distanceMm = nominal + (kLeaveDistanceMm - nominal) * ease;
    s.offsetXmm = kLeaveOffsetXmm * ease;
    return s;
  }
  s.present = false;
  s.distanceMm = kNobodyDistanceMm;
  return s;
}

}  // namespace

bool SubjectModel::SetScenario(const std::string& name, uint16_t nominalDistanceMm) {
  if (name != "static" && name != "absent" && name != "approach") {
    return false;
  }
  scenario_ = name;
  nominal_ = nominalDistanceMm;
  clock_ = 0;
  manual_ = Subject{};
  distanceOverridden_ = false;
  presenceOverridden_ = false;
  return true;
}

void SubjectModel::Advance(double seconds) {
  clock_ += std::max(0.0, seconds);
}

Subject SubjectModel::Current() const {
  Subject s;
  s.distanceMm = nominal_;
  if (scenario_ == "absent") {
    s.present = false;
    s.distanceMm = kNobodyDistanceMm;
  } else if (scenario_ == "approach") {
    s = Approach(clock_, nominal_);
  }
  if (distanceOverridden_) {
    s.distanceMm = manual_.distanceMm;
  }
  if (presenceOverridden_) {
    s.present = manual_.present;
  }
  s.spoof = manual_.spoof;
  s.lidDroopMm = manual_.lidDroopMm;
  s.offsetXmm += manual_.offsetXmm;
  s.offsetYmm += manual_.offsetYmm;
  return s;
}

void SubjectModel::OverrideDistance(double mm) {
  manual_.distanceMm = mm;
  distanceOverridden_ = true;
}

void SubjectModel::SetPresent(bool present) {
  manual_.present = present;
  presenceOverridden_ = true;
}

void SubjectModel::SetLidDroop(double mm) {
  manual_.lidDroopMm = mm;
}

void SubjectModel::SetSpoof(bool spoof) {
  manual_.spoof = spoof;
}

void SubjectModel::Move(double dxMm, double dyMm) {
  manual_.offsetXmm += dxMm;
  manual_.offsetYmm += dyMm;
}

}  // namespace vcam::scene
