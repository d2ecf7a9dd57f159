// Opening the illumination and exposure control.
#include "iris/illum_control.h"

#include <new>

#include "transport/vendor_requests.h"

namespace talcore {

namespace {
constexpr uint16_t kSensorGainRegister = 53;
}  // namespace

void WriteSensorGain(DeviceState& state, int32_t gainStep) {
  if (!state.IsOpen) return;
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_SENSOR_ADDRESS);
  WriteRegister(state, REG_INDIRECT_DATA, kSensorGainRegister);
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_SENSOR_DATA);
  WriteRegister(state, REG_INDIRECT_DATA, static_cast<uint16_t>(gainStep));
}

int IllumControlOpen(DeviceState& state) {
  state.Illum = new (std::nothrow) IllumControlState{};
  if (!state.Illum) return 1;
  state.AutoIrLevel = kInitialAutoIrLevel;
  if (state.IrRegisterShadow != kInitialIrRegister) {
    state.IrRegisterShadow = kInitialIrRegister;
    WriteRegister(state, REG_IR_ILLUMINATION, kInitialIrRegister);
  }
  IllumControlState& illum = *state.Illum;
  illum.HoldFrames = 0;
  illum.LastShutter = 0;
  illum.GainStep = kInitialGainStep;
  WriteSensorGain(state, kInitialGainStep);
  illum.IrOff = 0;
  illum.StartupFrames = 3;
  return 0;
}

}  // namespace talcore
