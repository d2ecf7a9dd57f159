// The infrared composite rule.
#include "controls/infrared.h"

#include <algorithm>

#include "transport/vendor_requests.h"

namespace talcore {

namespace {
constexpr int kMaxLevel = 31;
}  // namespace

uint16_t InfraredRegisterValue(const DeviceState& state) {
  const ChannelConfig& c = state.Channels[state.SelectedChannel];
  const int selection = c.IrIlluminationMode;
  int level = c.IrIllumination;
  if (c.Agc != 0) {
    const int base = state.AutoIrLevel / 4;
    // LEDs on one side only light half the face: give them more current.
    int boost = 0;
    if (selection == 1 || selection == 2) boost = base * 3 / 4;
    if (selection == 5 || selection == 6) boost = base / 2;
    level = std::min(base + boost, kMaxLevel);
  }
  return static_cast<uint16_t>((selection * 1024 + level) * 8);
}

void SendInfraredRegister(DeviceState& state, uint16_t value) {
  if (state.IrRegisterShadow == value) return;
  state.IrRegisterShadow = value;
  WriteRegister(state, REG_IR_ILLUMINATION, value);
}

}  // namespace talcore
