// The exposure chain of the iris control, one notch per frame. Brightening restores the gain
// first, then lengthens the exposure, then raises the infrared level; darkening goes the
// other way round. After a change the next frames are held so the camera can settle.
#include <algorithm>

#include "controls/infrared.h"
#include "controls/shutter_steps.h"
#include "iris/illum_control.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

constexpr int32_t kMaxGainStep = 24, kMinGainStep = 4;
constexpr int32_t kMaxIrLevel = 100, kMinIrLevel = 48;
// Shutter values past which the chain moves on to the next lever.
constexpr int32_t kLongestShutter = 107, kShortestShutter = 18;
constexpr int32_t kDarkest = 20;           // below this the picture tells nothing
constexpr int32_t kDarkBandTop = 44;       // too dark up to b + 44
constexpr int32_t kBrightBandBottom = 64;  // too bright from b + 64
constexpr int32_t kGainHold = 2, kShutterHold = 3, kLevelHold = 2;

bool Within(int32_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi;
}

int32_t LevelStep(int32_t mean) {
  if (mean <= 30 || mean >= 220) return 12;
  if (mean <= 60 || mean >= 160) return 8;
  return 4;
}

// The exposure the step index designates, sent unless the camera already holds it from an
// earlier frame, so camera and table agree; 0 when the index designates no entry.
int32_t RefreshShutter(DeviceState& state) {
  ChannelConfig& c = state.Channel();
  const int32_t index = c.ShutterStepIndex;
  if (index < 0 || index >= c.ShutterStepCount) return 0;
  const int32_t step = c.ShutterSteps[index];
  if (step == 0) return 0;
  c.ExposureStep = static_cast<uint16_t>(step);
  c.Shutter = static_cast<uint16_t>(c.ShutterRate / step);
  SendIfChanged(state, REG_SHUTTER, c.Shutter, state.Illum->SentShutter);
  return c.Shutter;
}

void SetGain(DeviceState& state, int32_t gainStep, int32_t mean) {
  IllumControlState& illum = *state.Illum;
  illum.GainStep = gainStep;
  WriteSensorGain(state, gainStep);
  if (Within(mean, 41, 209)) illum.HoldFrames = kGainHold;
}

void MoveShutter(DeviceState& state, int32_t mean, bool shorter) {
  IllumControlState& illum = *state.Illum;
  const int32_t shutter = StepShutter(state, mean, shorter, !shorter);
  // The step wrote the shutter itself, and does not tell whether the write arrived.
  illum.SentShutter = kNotSent;
  if (shutter == illum.LastShutter) return;
  illum.LastShutter = shutter;
  if (Within(mean, 60, 180)) illum.HoldFrames = kShutterHold;
}

void SetLevel(DeviceState& state, int32_t level, int32_t mean) {
  state.AutoIrLevel = level;
  SendInfraredRegister(state, AutoInfraredComposite(state));
  if (Within(mean, 40, 180)) state.Illum->HoldFrames = kLevelHold;
}

}  // namespace

void StepExposure(DeviceState& state, int32_t mean) {
  const ChannelConfig& c = state.Channels[kIrisChannel];
  IllumControlState& illum = *state.Illum;
  if (c.Agc == 0) return;
  if (illum.HoldFrames > 0) {
    --illum.HoldFrames;
    return;
  }
  const int32_t shutter = RefreshShutter(state);
  const int32_t step = LevelStep(mean);
  const int32_t b = c.Brightness / 2;

  if (Within(mean, kDarkest, b + kDarkBandTop)) {
    if (illum.GainStep < kMaxGainStep) {
      SetGain(state, illum.GainStep + 1, mean);
    } else if (shutter < kLongestShutter) {
      MoveShutter(state, mean, false);
    } else if (state.AutoIrLevel < kMaxIrLevel) {
      SetLevel(state, std::min(state.AutoIrLevel + step, kMaxIrLevel), mean);
    }
  } else if (mean >= b + kBrightBandBottom) {
    if (state.AutoIrLevel > kMinIrLevel) {
      SetLevel(state, std::max(state.AutoIrLevel - step, kMinIrLevel), mean);
    } else if (shutter > kShortestShutter) {
      MoveShutter(state, mean, true);
    } else if (illum.GainStep > kMinGainStep) {
      SetGain(state, illum.GainStep - 1, mean);
    }
  }
}

}  // namespace talcore
