// Lifetime of the eye finder's working state.
#include "iris/eye_finder_state.h"

#include <new>

namespace talcore {

int CreateEyeFinder(DeviceState& state) {
  state.EyeFinder = new (std::nothrow) EyeFinderState{};
  return state.EyeFinder ? 0 : 1;
}

}  // namespace talcore
