// What a live eye does on its own: the pupil's light reflex (constricts within a few tenths of
// a second after a flash, recovers over one to two seconds), its slow unrest (hippus), and the
// small fixation jitter of the head. A printed photo does none of this.
#pragma once

#include <cstdint>

namespace vcam::scene {

class PupilResponse {
 public:
  // Radius of a fully constricted pupil relative to a relaxed one is 1 - kDepth.
  static constexpr double kDepth = 0.35;

  // Moves the response on to `timeSeconds` and returns the constriction (0 relaxed .. 1 fully
  // constricted) the pupil shows in a frame taken then. `steadyLight` (0..1) is the visible
  // light on the eye from this frame on; `flash` marks a flash fired during this frame, which
  // drives the reflex for a while even if the light goes off again. `pauseSeconds` is wall time
  // before this frame in which no frame was taken, spent under `steadyLight`. Time running
  // backwards restarts the response settled at the current light.
  double Update(double timeSeconds, double steadyLight, bool flash, double pauseSeconds = 0);

  double Current() const { return constriction_; }

 private:
  void Approach(double target, double seconds);

  bool started_ = false;
  double time_ = 0;
  double constriction_ = 0;
  double light_ = 0;
  double reflexUntil_ = 0;
};

// Seeded, smooth functions of time: a repeatable run shows the same motion.
class EyeUnrest {
 public:
  explicit EyeUnrest(uint64_t seed);

  // Head jitter in millimetres in the subject's plane.
  void Jitter(double timeSeconds, double& dxMm, double& dyMm) const;
  // Relative change of the pupil radius from hippus, a few percent at most.
  double Hippus(double timeSeconds) const;

 private:
  struct Wave {
    double amplitude, frequency, phase;
  };
  static double Sum(const Wave (&waves)[3], double t);

  Wave x_[3];
  Wave y_[3];
  Wave hippus_[3];
};

}  // namespace vcam::scene
