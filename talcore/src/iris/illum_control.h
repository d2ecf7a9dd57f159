// Distance-driven illumination and exposure control of the iris channel: its working state
// and the operations that open and drive it.
#pragma once

#include <cstdint>

#include "device/device_state.h"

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
  int32_t PrevPupils[4];
  int32_t PrevPupilValid[2];
  int32_t PrevPupilSpan[2];
  int64_t HoldStart;
  int64_t CounterFrequency;
};

inline constexpr int32_t kInitialAutoIrLevel = 80;
inline constexpr int32_t kInitialIrRegister = 160;  // level 80 / 4 in bits 3..7, selection 0
inline constexpr int32_t kInitialGainStep = 24;

// Allocates state.Illum and puts the controller and the camera into their starting state:
// infrared level 80, sensor gain step 24. 1 when the state cannot be allocated.
int IllumControlOpen(DeviceState& state);

// Starts a new iris stream: acquisition readiness, zone and the steady-run counters are
// cleared and the hold clock restarts.
void IllumControlReset(DeviceState& state);

// Milliseconds since the current steady run began; 0 without a clock.
int32_t ElapsedMs(const IllumControlState& illum);

// Sends analogue gain step g to sensor register 53 through the indirect registers.
void WriteSensorGain(DeviceState& state, int32_t gainStep);

}  // namespace talcore
