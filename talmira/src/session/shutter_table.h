// The exposures the Controls dialog offers on its Shutter slider: the same step table the
// library builds for the camera from the shutter rate, so that a slider position names an
// exposure the camera can realise.
#pragma once

#include <cstdint>
#include <vector>

namespace talmira {

inline constexpr int kMaxShutterSteps = 512;

// The exposure denominators x (1/x second) for `rate` shutter units per second, ascending:
// every x from 4 up while consecutive x still give different shutter values, then the
// exposure of each remaining shutter value down to one unit. Empty for a rate of 0.
std::vector<int32_t> BuildShutterSteps(int32_t rate);

// Index of the first step not below `exposure` (unsigned comparison), or the table's size
// when none is.
int FirstStepNotBelow(const std::vector<int32_t>& steps, uint32_t exposure);

}  // namespace talmira
