// Channel selection. The camera keeps one register set per channel; register 38 says which
// one the following requests reach.
#include "controls/channel_select.h"

#include "transport/vendor_requests.h"

namespace talcore {

int SelectChannel(DeviceState& state, uint16_t index) {
  state.SelectedChannel = index;
  WriteRegister(state, REG_CHANNEL, index);
  return 0;
}

}  // namespace talcore
