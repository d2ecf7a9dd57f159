// The illumination and exposure control of the iris channel: opening and stream start, and
// the per-frame update (eye-region brightness, distance average, infrared on/off, zone and
// LED, acquisition readiness). The exposure chain itself is in exposure_step.cpp.
#include "iris/illum_control.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "controls/infrared.h"
#include "iris/byte_sum.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {
constexpr uint16_t kSensorGainRegister = 53;
// IllumControlUpdate tests this count before lowering it, so the first three updates after opening
// leave the infrared alone and the fourth may switch it.
constexpr int32_t kStartupFrames = 3;
constexpr int32_t kOffFrames = 4;
constexpr int32_t kOnFrames = 4;
// Exposure steps wait until the light has settled after the infrared comes back.
constexpr int32_t kHoldAfterSwitch = 5;
constexpr int32_t kFocusToleranceMm = 12;
constexpr int32_t kSteadyFrames = 5;
constexpr uint16_t kAutomaticLed = 8;
constexpr uint16_t kZoneLed[] = {0x100, 0x200, 0x400};  // red near, green in focus, blue far
// Register 49 is (level / 4 + selection x 1024) x 8: level in bits 3..7, selection 13..15.
constexpr int32_t kSelectionUnit = 1024;
constexpr int32_t kCompositeScale = 8;

// Indices of DistanceLimits.
enum { kOnBelow = 0, kOutAbove = 1, kOnAbove = 2, kOutBelow = 3 };
// Halves of PrevPupils / PrevPupilValid.
enum { kLeftSlot = 0, kRightSlot = 1 };

// The hold clock: a monotonic counter of nanoseconds.
using HoldClock = std::chrono::steady_clock;
constexpr int64_t kHoldClockFrequency = std::nano::den;

int64_t HoldCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(HoldClock::now().time_since_epoch())
      .count();
}

// Start and frequency are set together because ElapsedMs reads a frequency of 0 as a clock that
// was not started.
void RestartHoldClock(IllumControlState& illum) {
  illum.HoldStart = HoldCounter();
  illum.CounterFrequency = kHoldClockFrequency;
}

struct Box {
  int32_t x0, y0, x1, y1;
};

// A box wholly outside the picture comes out empty or reversed, which RegionMean answers with 0.
Box ClipToPicture(Box b, int32_t width, int32_t height) {
  return {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, width), std::min(b.y1, height)};
}

// Around a found eye: 2R either side of the centre, and R below and R/2 above it as
// displayed (memory rows run bottom-up; Invert turns the picture upside down).
Box FoundEyeBox(const DualIrisRequest& r, const EyeResult& eye, uint16_t invert) {
  // The iris position is relative to the crop, so the crop's origin is added. The row is then
  // flipped to a memory row: height 480 and y 200 give row 279. With radius 40 and Invert 0 the
  // box covers rows 239 to 298, as y1 is exclusive.
  const int32_t cx = eye.CropX + eye.IrisX;
  const int32_t row = r.Height - 1 - (eye.CropY + eye.IrisY);
  const int32_t radius = eye.IrisRadius;
  const int32_t below = invert == 0 ? radius : radius / 2;
  const int32_t above = invert == 0 ? radius / 2 : radius;
  return {cx - 2 * radius, row - below, cx + 2 * radius, row + above};
}

// Where an eye would sit in the middle of its half, for an eye the finder missed.
Box FixedEyeBox(const DualIrisRequest& r, bool leftEye) {
  // The left eye's half is the second one, from column IrisWidth on. With halves of 640 x 480, q
  // is 32 and the right eye's box spans columns 192 to 447 and rows 176 to 303.
  const int32_t s = r.IrisWidth, t = r.IrisHeight, q = s / 20;
  const int32_t centre = (leftEye ? s : 0) + s / 2;
  return {centre - 4 * q, t / 2 - 2 * q, centre + 4 * q, t / 2 + 2 * q};
}

int32_t BoxMean(const DualIrisRequest& r, const Box& box) {
  const Box b = ClipToPicture(box, r.Width, r.Height);
  return RegionMean(r.Image, r.Width, b.x0, b.y0, b.x1, b.y1);
}

// Each call replaces the oldest of four samples, so a change of distance takes four updates to
// show in full. One failed read among readings of 400 lowers the average to 300 until it is
// overwritten.
int32_t AverageDistance(DeviceState& state) {
  IllumControlState& illum = *state.Illum;
  uint16_t reading = 0;  // a failed read counts as 0 mm
  ReadRegister(state, REG_DISTANCE, &reading);
  illum.DistanceSamples[illum.DistanceSamplePos] = reading;
  illum.DistanceSamplePos = (illum.DistanceSamplePos + 1) % 4;
  int32_t sum = 0;
  for (const int32_t sample : illum.DistanceSamples) sum += sample;
  return sum / 4;
}

// Switch-off counts out-of-range frames since the last switch-on (in-range frames do not
// reload it); switch-on counts in-range frames since the last out-of-range one.
void SwitchInfrared(DeviceState& state, int32_t distance) {
  IllumControlState& illum = *state.Illum;
  const int32_t* limits = state.DistanceLimits;
  const uint16_t selection = state.Channels[kIrisChannel].IrIlluminationMode;
  // With OffCountdown at 4, four out-of-range frames are only counted and the fifth switches off.
  // A distance that meets neither this test nor the switch-on test leaves both countdowns as they
  // are.
  if (distance > limits[kOutAbove] || distance < limits[kOutBelow]) {
    if (illum.OffCountdown > 0) {
      --illum.OffCountdown;
      return;
    }
    // Sends the selection with a level of 0: selection 2 gives 2 x 1024 x 8 = 16384, which sets
    // nothing below bit 13.
    SendInfraredRegister(state,
                         static_cast<uint16_t>(selection * kSelectionUnit * kCompositeScale));
    illum.IrOff = 1;
    // The hold is set at switch-off, while IllumControlUpdate skips StepExposure until IrOff is 0
    // again. Further out-of-range frames come back here and reload both counts, so the switch-on
    // count starts in full after the last of them.
    illum.HoldFrames = kHoldAfterSwitch;
    illum.OnCountdown = kOnFrames;
  } else if (illum.IrOff == 1 && limits[kOnAbove] < distance && distance < limits[kOnBelow]) {
    if (illum.OnCountdown > 0) {
      --illum.OnCountdown;
      return;
    }
    SendInfraredRegister(state, AutoInfraredComposite(state));
    illum.IrOff = 0;
    illum.OffCountdown = kOffFrames;
  }
}

// Both ends of the tolerance count as focus: with a nominal distance of 350, 338 to 362 is in
// focus, 337 near and 363 far.
int32_t ZoneOf(int32_t distance, int32_t nominal) {
  if (distance < nominal - kFocusToleranceMm) return ZONE_NEAR;
  if (distance > nominal + kFocusToleranceMm) return ZONE_FAR;
  return ZONE_FOCUS;
}

// The eye must have been found in the previous tracked frame as well as in this one. Each slot
// holds x and then y, and each axis is checked against tol on its own.
bool EyeStayed(const IllumControlState& illum, const EyeResult& eye, int slot, int32_t tol) {
  return !eye.NotFound && illum.PrevPupilValid[slot] &&
         std::abs(eye.PupilX - illum.PrevPupils[2 * slot]) <= tol &&
         std::abs(eye.PupilY - illum.PrevPupils[2 * slot + 1]) <= tol;
}

void RememberEye(IllumControlState& illum, const EyeResult& eye, int slot) {
  illum.PrevPupils[2 * slot] = eye.PupilX;
  illum.PrevPupils[2 * slot + 1] = eye.PupilY;
  // The position is stored even for a missed eye, but the cleared flag keeps EyeStayed from
  // comparing against it.
  illum.PrevPupilValid[slot] = eye.NotFound ? 0 : 1;
}

void TrackReadiness(DeviceState& state, const DualIrisRequest& r) {
  IllumControlState& illum = *state.Illum;
  // The tolerance scales with the picture: 8 pixels at a width of 1280.
  const int32_t tol = r.Width / 160;
  bool moved = false;
  if (!r.RightEye.NotFound && !r.LeftEye.NotFound) {
    const int32_t left = r.LeftEye.CropX + r.LeftEye.PupilX;
    const int32_t right = r.RightEye.CropX + r.RightEye.PupilX;
    const int32_t previousSpan = illum.PrevPupilSpan[0] - illum.PrevPupilSpan[1];
    // Compares the distance between the pupils, not their places: going from 900 and 300 to 910
    // and 310 leaves the span at 600, so it is no movement here. With an eye missing, the stored
    // pair is kept for the next frame that shows both.
    moved = std::abs((left - right) - previousSpan) > tol;
    illum.PrevPupilSpan[0] = left;
    illum.PrevPupilSpan[1] = right;
  }

  // One eye that stayed in place is enough. EyeStayed must run before RememberEye below, or each
  // eye would be compared with itself.
  const bool steady = state.DistanceZone == ZONE_FOCUS && !moved &&
                      (EyeStayed(illum, r.RightEye, kRightSlot, tol) ||
                       EyeStayed(illum, r.LeftEye, kLeftSlot, tol));
  illum.StableCount = steady ? illum.StableCount + 1 : 0;
  if (illum.StableCount > 0) {
    illum.HoldElapsedMs = ElapsedMs(illum);
  } else {
    illum.HoldElapsedMs = 0;
    // Each unsteady frame restarts the clock, so the hold time runs from the last unsteady frame,
    // not from the first steady one.
    RestartHoldClock(illum);
  }
  RememberEye(illum, r.LeftEye, kLeftSlot);
  RememberEye(illum, r.RightEye, kRightSlot);

  const uint16_t holdTime = state.Channels[kIrisChannel].AutoAcquireHoldTime;
  // Both conditions count: five steady frames at a high frame rate may still fall short of the
  // hold time, and a long hold time with few frames does not replace the count.
  state.AutoAcquireReady = !moved && illum.StableCount >= kSteadyFrames &&
                           static_cast<uint32_t>(illum.HoldElapsedMs) >= holdTime;
}

}  // namespace

uint16_t AutoInfraredComposite(const DeviceState& state) {
  const int32_t selection = state.Channels[kIrisChannel].IrIlluminationMode;
  // Level 100 with selection 1 gives (25 + 1024) x 8 = 8392. The division drops the level's two
  // lowest bits, and a level above 127 would spill out of bits 3..7.
  return static_cast<uint16_t>((state.AutoIrLevel / 4 + selection * kSelectionUnit) *
                               kCompositeScale);
}

// Needs state.Illum to be allocated. The gain step, the startup count and the distance samples are
// left as they are.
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
  RestartHoldClock(illum);
  // Forgetting the sent values makes the next SendIfChanged write its register even if the value
  // is the same as before.
  illum.SentShutter = illum.SentLed = kNotSent;
}

void ForgetSentRegisters(DeviceState& state) {
  if (state.Illum) state.Illum->SentShutter = state.Illum->SentLed = kNotSent;
}

void SendIfChanged(DeviceState& state, DeviceRegister reg, uint16_t value, int32_t& sent) {
  if (sent == value) return;
  // A failed write is remembered as kNotSent, so the next call tries again instead of taking the
  // value as delivered.
  sent = WriteRegister(state, reg, value) == 0 ? value : kNotSent;
}

int32_t ElapsedMs(const IllumControlState& illum) {
  if (illum.CounterFrequency == 0) return 0;
  // Counts over frequency are seconds, and dividing by 0.001 makes milliseconds: 2,500,000,000
  // counts of a nanosecond become 2500.
  return static_cast<int32_t>(static_cast<double>(HoldCounter() - illum.HoldStart) /
                              static_cast<double>(illum.CounterFrequency) / 0.001);
}

void WriteSensorGain(DeviceState& state, int32_t gainStep) {
  if (!state.IsOpen) return;
  // The order matters: each address write chooses what the following data write reaches. The first
  // pair names the sensor register, the second delivers its value.
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_SENSOR_ADDRESS);
  WriteRegister(state, REG_INDIRECT_DATA, kSensorGainRegister);
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_SENSOR_DATA);
  WriteRegister(state, REG_INDIRECT_DATA, static_cast<uint16_t>(gainStep));
}

int IllumControlOpen(DeviceState& state) {
  state.Illum = new (std::nothrow) IllumControlState{};
  // A failed allocation returns before any register or other state is touched.
  if (!state.Illum) return 1;
  state.AutoIrLevel = kInitialAutoIrLevel;
  // The register is written only when the shadow differs, so reopening with the initial value in
  // place sends nothing.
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
  illum.StartupFrames = kStartupFrames;
  illum.SentShutter = illum.SentLed = kNotSent;
  return 0;
}

int32_t RegionMean(const uint8_t* image, int32_t stride, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) {
  // x1 and y1 are exclusive. The check also keeps the area from being zero in the division below.
  if (x1 <= x0 || y1 <= y0) return 0;
  uint64_t sum = 0;
  for (int32_t y = y0; y < y1; ++y) {
    sum += SumBytes(image + static_cast<ptrdiff_t>(y) * stride + x0, x1 - x0);
  }
  const auto area = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
  return static_cast<int32_t>(sum / area);
}

int32_t EyeRegionMean(const DualIrisRequest& r, uint16_t invert) {
  const bool right = !r.RightEye.NotFound, left = !r.LeftEye.NotFound;
  if (right && left) {
    // Each eye weighs the same whatever the size of its box: means of 90 and 61 give 75.
    return (BoxMean(r, FoundEyeBox(r, r.RightEye, invert)) +
            BoxMean(r, FoundEyeBox(r, r.LeftEye, invert))) /
           2;
  }
  if (right) return BoxMean(r, FoundEyeBox(r, r.RightEye, invert));
  if (left) return BoxMean(r, FoundEyeBox(r, r.LeftEye, invert));
  // With neither eye found, the brightness still comes from the places where eyes are expected, so
  // exposure control has a figure to work with.
  return (BoxMean(r, FixedEyeBox(r, false)) + BoxMean(r, FixedEyeBox(r, true))) / 2;
}

void IllumControlUpdate(DeviceState& state, const DualIrisRequest& r) {
  if (state.Illum == nullptr || r.Image == nullptr) return;
  IllumControlState& illum = *state.Illum;
  const ChannelConfig& c = state.Channels[kIrisChannel];
  const int32_t mean = EyeRegionMean(r, c.Invert);
  const int32_t distance = AverageDistance(state);
  // The switch comes before the exposure step, so a frame that turns the infrared off no longer
  // steps the exposure, and one that turns it on does.
  if (illum.StartupFrames == 0) SwitchInfrared(state, distance);
  if (illum.StartupFrames > 0) --illum.StartupFrames;
  if (illum.IrOff == 0) StepExposure(state, mean);

  // Set before TrackReadiness, which reads the zone. ZoneOf returns one of three zones, which also
  // index kZoneLed.
  state.DistanceZone = ZoneOf(distance, state.NominalDistance);
  if (c.RgbLed == kAutomaticLed) {
    SendIfChanged(state, REG_RGB_LED, kZoneLed[state.DistanceZone], illum.SentLed);
  }
  if (c.AutoAcquire == 0) return;
  TrackReadiness(state, r);
}

}  // namespace talcore
