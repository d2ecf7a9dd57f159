// EyeFinderState: the eye finder's working state (geometry, picture and its three tables),
// allocated zeroed once per open device so nothing is allocated per frame.
#pragma once

#include <cstddef>

#include "device/device_state.h"

namespace talcore {

// The finder's tables (blocks, windows, candidates) for grids of up to 1,200 blocks.
inline constexpr size_t kEyeFinderStateBytes = 2059700;

struct EyeFinderState {
  unsigned char storage[kEyeFinderStateBytes];
};

// Allocates state.EyeFinder zeroed; 1 when the allocation fails.
int CreateEyeFinder(DeviceState& state);

}  // namespace talcore
