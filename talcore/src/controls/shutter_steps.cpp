// Shutter steps. The table lists every x from 4 up while consecutive x still give different
// shutter values, then the exposure of each remaining shutter value down to one unit.
#include "controls/shutter_steps.h"

#include "transport/vendor_requests.h"

namespace talcore {

namespace {

constexpr int kFirstLinearStep = 4;
constexpr int kLastLinearStep = kFirstLinearStep + kMaxShutterSteps - 1;
// The iris control may not leave exposures between index 134 (1/138 s with a long linear
// phase) and 226.
constexpr int32_t kLongestIrisStep = 134;
constexpr int32_t kShortestIrisStep = 226;

int Nearest(double v) {
  return static_cast<int>(v + 0.5);
}

int StepSize(int mean) {
  if (mean <= 40 || mean >= 200) return 8;
  if (mean <= 60 || mean >= 160) return 4;
  if (mean <= 80 || mean >= 140) return 2;
  return 1;
}

}  // namespace

void BuildShutterSteps(ChannelConfig& c) {
  c.ShutterStepCount = 0;
  const double rate = c.ShutterRate;
  if (c.ShutterRate == 0) return;
  int count = 0;
  int previous = 0;
  int j = 0;
  for (int x = kFirstLinearStep;; ++x) {
    j = Nearest(rate / x);
    if (j == previous) {
      --j;
      break;
    }
    c.ShutterSteps[count++] = x;
    previous = j;
    if (x == kLastLinearStep) break;
  }
  for (; j > 0 && count < kMaxShutterSteps; --j) c.ShutterSteps[count++] = Nearest(rate / j);
  c.ShutterStepCount = count;
}

int32_t FirstStepNotBelow(const ChannelConfig& c, int32_t exposureStep) {
  for (int32_t i = 0; i < c.ShutterStepCount; ++i) {
    if (c.ShutterSteps[i] >= exposureStep) return i;
  }
  return c.ShutterStepCount;
}

int StepShutter(DeviceState& state, int mean, bool shorter, bool longer) {
  ChannelConfig& c = state.Channel();
  const int s = StepSize(mean);
  int32_t& index = c.ShutterStepIndex;
  if (shorter) {
    if (index <= c.ShutterStepCount - s - 1) index += s;
    if (index > kShortestIrisStep) index = kShortestIrisStep;
  } else if (longer) {
    if (index >= s) index -= s;
    if (index < kLongestIrisStep) index = kLongestIrisStep;
  }
  // An index past the table (a short table, or no step reached) designates no exposure:
  // nothing changes.
  if (index < 0 || index >= c.ShutterStepCount) return 0;
  const int32_t x = c.ShutterSteps[index];
  if (x == 0) return 0;
  c.ExposureStep = static_cast<uint16_t>(x);
  c.Shutter = static_cast<uint16_t>(c.ShutterRate / x);
  WriteRegister(state, REG_SHUTTER, c.Shutter);
  return c.Shutter;
}

}  // namespace talcore
