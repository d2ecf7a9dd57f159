// Opening the illumination and exposure control.
#include "iris/illum_control.h"

#include <chrono>
#include <new>

#include "transport/vendor_requests.h"

namespace talcore {

namespace {
constexpr uint16_t kSensorGainRegister = 53;
constexpr int32_t kOffFrames = 4;

// The hold clock: a monotonic counter of nanoseconds.
using HoldClock = std::chrono::steady_clock;
constexpr int64_t kHoldClockFrequency = std::nano::den;
}  // namespace

void IllumControlReset(DeviceState& state) {
  state.AutoAcquireReady = 0;
  state.DistanceZone = 0;
  IllumControlState& illum = *state.Illum;
  illum.HoldElapsedMs = 0;
  illum.StableCount = 0;
  illum.HoldFrames = 0;
  illum.LastShutter = 0;
  illum.IrOff = 0;
  illum.OffCountdown = kOffFrames;
  illum.HoldStart =
      std::chrono::duration_cast<std::chrono::nanoseconds>(HoldClock::now().time_since_epoch())
          .count();
  illum.CounterFrequency = kHoldClockFrequency;
}

int32_t ElapsedMs(const IllumControlState& illum) {
  if (illum.CounterFrequency == 0) return 0;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(HoldClock::now().time_since_epoch())
          .count();
  return static_cast<int32_t>(static_cast<double>(now - illum.HoldStart) /
                              static_cast<double>(illum.CounterFrequency) / 0.001);
}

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
