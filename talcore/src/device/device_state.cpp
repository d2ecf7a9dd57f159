// The one DeviceState of the process.
#include "device/device_state.h"

#include <cstring>
#include <type_traits>

namespace talcore {

static_assert(std::is_trivially_copyable_v<DeviceState>,
              "DeviceState is cleared byte-wise at every open");

DeviceState& Device() {
  // Built once, on the first call, so both handles are already invalid before any open.
  static DeviceState state = [] {
    DeviceState s;
    ResetDeviceState(s);
    return s;
  }();
  return state;
}

void ResetDeviceState(DeviceState& state) {
  // Frees nothing: pointers held in the record are simply lost, so CloseDevice must release them
  // first.
  std::memset(&state, 0, sizeof state);
  state.DeviceHandle = platform::kInvalidHandle;
  state.WinUsbHandle = 0;
}

}  // namespace talcore
