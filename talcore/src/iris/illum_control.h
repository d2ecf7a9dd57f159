// Distance-driven illumination and exposure control of the iris channel: its working state
// and the operations that open and drive it once per preview frame.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "talcore.h"
#include "transport/registers.h"

namespace talcore {

struct IllumControlState {
  int32_t DistanceSamples[4];
  int32_t DistanceSamplePos;
  int32_t StartupFrames;
  int32_t IrOff;
  int32_t OffCountdown;
  int32_t OnCountdown;
  int32_t HoldFrames;
  int32_t LastShutter;
  int32_t GainStep;
  int32_t StableCount;
  int32_t HoldElapsedMs;
  int32_t PrevPupils[4];      // left eye x, y, right eye x, y (relative to the search origin)
  int32_t PrevPupilValid[2];  // left, right; 0 until an eye was found in the previous frame
  int32_t PrevPupilSpan[2];   // absolute strip x of the left and of the right pupil
  int64_t HoldStart;
  int64_t CounterFrequency;
  // The shutter and LED words this controller last sent in this stream, so an unchanged word
  // is not sent again; kNotSent before the first, after a failed write and after any control
  // write (which may have reached either register).
  int32_t SentShutter;
  int32_t SentLed;
};

inline constexpr int32_t kNotSent = -1;

enum DistanceZone : int32_t { ZONE_NEAR = 0, ZONE_FOCUS = 1, ZONE_FAR = 2 };

inline constexpr int32_t kInitialAutoIrLevel = 80;
inline constexpr int32_t kInitialIrRegister = 160;  // level 80 / 4 in bits 3..7, selection 0
inline constexpr int32_t kInitialGainStep = 24;

// Allocates state.Illum and puts the controller and the camera into their starting state:
// infrared level 80, sensor gain step 24. 1 when the state cannot be allocated.
int IllumControlOpen(DeviceState& state);

// Starts a new iris stream: acquisition readiness, zone and the steady-run counters are
// cleared, the hold clock restarts, and the shutter and LED are sent again on the next frame.
void IllumControlReset(DeviceState& state);

// A control write may have changed the shutter or LED register behind the controller's back:
// the next frame sends both again.
void ForgetSentRegisters(DeviceState& state);

// Writes reg = value unless `sent` says the camera already holds that word from this
// controller; keeps `sent` up to date (kNotSent after a failed write, so the next frame tries
// again).
void SendIfChanged(DeviceState& state, DeviceRegister reg, uint16_t value, int32_t& sent);

// One preview frame of the iris channel, after the eye finder filled the request's eyes:
// brightness of the eye regions, the distance average, infrared on/off, one exposure step,
// the zone and its LED, and acquisition readiness.
void IllumControlUpdate(DeviceState& state, const DualIrisRequest& frame);

// The mean grey level the exposure steers by: the average over the found eyes' measurement
// boxes (4R wide, 1.5R tall around the iris, reaching R below the centre as displayed), or
// over two fixed boxes in the middle of the halves when neither eye was found. A box is
// clipped to the picture, so a pupil near the strip's edge is measured on the part of its box
// that the picture holds; a box left empty by the clipping measures 0.
int32_t EyeRegionMean(const DualIrisRequest& frame, uint16_t invert);

// Mean of the bytes in memory rows y0..y1-1, columns x0..x1-1 (truncating); 0 for an empty
// rectangle. The caller keeps the rectangle inside the picture.
int32_t RegionMean(const uint8_t* image, int32_t stride, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1);

// One notch of the gain / shutter / infrared chain toward the target band around
// Brightness / 2 + 54 for the measured mean grey level.
void StepExposure(DeviceState& state, int32_t mean);

// Register 49 for the automatic level: AutoIrLevel / 4 in bits 3..7 and the iris channel's LED
// selection in bits 13..15.
uint16_t AutoInfraredComposite(const DeviceState& state);

// Milliseconds since the current steady run began; 0 without a clock.
int32_t ElapsedMs(const IllumControlState& illum);

// Sends analogue gain step g to sensor register 53 through the indirect registers.
void WriteSensorGain(DeviceState& state, int32_t gainStep);

}  // namespace talcore
