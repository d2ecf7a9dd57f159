// The shutter step table: the exposures 1/x s the shutter can realise at the current shutter
// rate, and the one-step moves the iris exposure control makes along it.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Rebuilds ShutterSteps/ShutterStepCount of the selected channel from its ShutterRate.
void BuildShutterSteps(ChannelConfig& channel);

// The first index whose step is not below ExposureStep, or ShutterStepCount when none is.
int32_t FirstStepNotBelow(const ChannelConfig& channel, int32_t exposureStep);

// Moves the selected channel's exposure by a step size that grows with how far mean
// (0..255) is from the middle, and writes the shutter. Returns the new Shutter, or 0 when
// nothing was written.
int StepShutter(DeviceState& state, int mean, bool shorter, bool longer);

}  // namespace talcore
