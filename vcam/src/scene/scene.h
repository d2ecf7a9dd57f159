// The virtual camera's picture source: what each sensor sees, rendered into the camera's YUYV
// frame layout (Y0 U Y1 V, top row first). The device layer says what the registers ask for;
// this layer owns the subject, the optics and the light.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vcam::scene {

// Where the subject is. Distances in millimetres from the camera; offsets in millimetres in the
// subject's plane (x to the camera's right, i.e. rightwards in an unmirrored picture; y down).
struct Subject {
  bool present = true;
  bool spoof = false;  // a printed photo: no pupil response, no jitter
  double distanceMm = 300;
  double offsetXmm = 0;
  double offsetYmm = 0;
  // How far both upper lids hang below their natural line, covering the top of the iris.
  double lidDroopMm = 0;
};

// The sensor readout the registers ask for. The camera scales its whole field of view to
// source size, then sends the window that starts at (aoiX, aoiY) inside that source, after
// flip (vertical) and mirror (horizontal). Window and source never exceed the sensor.
struct Readout {
  int sensorWidth = 0, sensorHeight = 0;
  int sourceWidth = 0, sourceHeight = 0;
  int windowWidth = 0, windowHeight = 0;
  int aoiX = 0, aoiY = 0;
  bool flip = false, mirror = false;
};

// The light and exposure the registers set.
struct Exposure {
  int irLevel = 0;      // register 49 bits 3..7, 0..31
  int irSelection = 0;  // register 49 bits 13..15: bit n lights LED group n; 0 lights all
  double shutterSeconds = 1.0 / 60;
  int analogGain = 0;                  // sensor register 53 (0 = unity; each step about +1/16)
  int whiteLevel = 0;                  // register 59
  bool flash = false;                  // a flash fires during this frame (pupil reflex)
  int flashLevel = 0;                  // register 54; > 0 keeps the flash LEDs lit at this level
  const uint8_t* toneCurve = nullptr;  // 256 entries, or null for identity
  uint16_t nominalDistanceMm = 300;
  // Wall time the camera sent nothing before this frame (its stream stopped, or waiting for a
  // read): the subject's eyes lived on under the lamps lit now.
  double pauseSeconds = 0;
};

// Pupil and iris of one eye in window coordinates (top-down, after flip and mirror), or
// visible == false when the eye is outside the window or no subject is present.
struct EyeTruth {
  bool visible = false;
  double x = 0, y = 0;
  double pupilRadius = 0;
  double irisRadius = 0;
};

// The subject's right eye is the one seen in the left half of an unmirrored strip.
struct GroundTruth {
  EyeTruth rightEye;
  EyeTruth leftEye;
};

enum class Sensor { Iris, Face };

// Renders frames. One instance per sensor; not thread-safe. Render allocates nothing once a
// readout size has been seen (buffers are kept between calls).
class Renderer {
 public:
  virtual ~Renderer() = default;

  // Writes windowWidth * windowHeight * 2 bytes of YUYV into out. timeSeconds is the camera's
  // own clock (advanced per frame sent), which drives jitter and the pupil's flash response;
  // the pupil responds to the flashes of rendered frames, and moves between renders, so a
  // frame reused from earlier shows the pupil as it was then.
  virtual void Render(const Readout& readout, const Exposure& exposure, const Subject& subject,
                      double timeSeconds, uint8_t* out, GroundTruth* truth) = 0;

  // Mean luma a frame would have right now, without rendering it (the camera's own AGC and
  // the auto white balance read this).
  virtual double MeanLuma(const Exposure& exposure, const Subject& subject) const = 0;
};

std::unique_ptr<Renderer> MakeRenderer(Sensor sensor, uint64_t seed);

// Scenario: how the subject moves on its own. Time advances per frame sent, so a run is
// repeatable for a given seed.
class SubjectModel {
 public:
  // Names: "static" (present at nominal distance, steady), "absent", "approach" (walks in from
  // far, settles, holds still, leaves, comes back, loops). Returns false for an unknown name.
  bool SetScenario(const std::string& name, uint16_t nominalDistanceMm);
  const std::string& Scenario() const { return scenario_; }

  // Advances the scenario clock; operator overrides (distance, absent, move) hold until the
  // scenario is set again.
  void Advance(double seconds);
  Subject Current() const;

  void OverrideDistance(double mm);
  void SetPresent(bool present);
  void SetSpoof(bool spoof);
  void SetLidDroop(double mm);
  void Move(double dxMm, double dyMm);

 private:
  std::string scenario_ = "static";
  uint16_t nominal_ = 300;
  double clock_ = 0;
  Subject manual_;
  bool distanceOverridden_ = false;
  bool presenceOverridden_ = false;
};

}  // namespace vcam::scene
