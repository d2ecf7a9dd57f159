// Channel selection. The camera keeps one register set per channel; register 38 says which
// one the following requests reach, and the channel's whole cached record is sent again.
#include "controls/channel_select.h"

#include "controls/shutter_steps.h"
#include "controls/video_mode.h"
#include "transport/vendor_requests.h"

namespace talcore {

int SelectChannel(DeviceState& state, uint16_t index) {
  state.SelectedChannel = index;
  WriteRegister(state, REG_CHANNEL, index);
  ApplyChannelSettings(state);
  ApplyChannelModes(state);
  ChannelConfig& c = state.Channel();
  BuildShutterSteps(c);
  c.ShutterStepIndex = FirstStepNotBelow(c, c.ExposureStep);
  return 0;
}

}  // namespace talcore
