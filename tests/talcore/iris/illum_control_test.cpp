// The iris illumination and exposure control frame by frame over the recording provider:
// scripted distance readings and picture brightness in, register writes and controller state
// out.
#include "iris/illum_control.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "controls/shutter_steps.h"
#include "fake_device.h"
#include "iris_strip.h"
#include "transport/registers.h"

namespace {

using talcore::ChannelConfig;
using talcore::IllumControlState;
using talcore::kIrisChannel;
using testsupport::IrisStrip;
using testsupport::Op;

constexpr int kNominal = 300;
constexpr int kInRange = 300, kFarOut = 700, kNearOut = 150;
constexpr int kShortIndex = 226;              // shutter 79 at 24000/s: inside the brightening range
constexpr int64_t kFrameTicks = 100'000'000;  // 100 ms on the nanosecond hold clock

struct Eye {
  bool found;
  int x, y;  // strip position of the pupil
};
constexpr Eye kNoEye{false, 0, 0};
constexpr Eye kRightEye{true, 160, 90};
constexpr Eye kLeftEye{true, 480, 90};
constexpr Eye kWiderLeftEye{true, 500, 90};

class IllumControlTest : public testsupport::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    Bound(true);
    ChannelConfig& c = Iris();
    talcore::ApplyChannelDefaults(c, kIrisChannel, 0x0200);  // Agc 1, Brightness 125
    c.ShutterRate = 24000;
    talcore::BuildShutterSteps(c);
    c.ShutterStepIndex = talcore::FirstStepNotBelow(c, c.ExposureStep);
    state.NominalDistance = kNominal;
    const int offsets[4] = {220, 240, -70, -90};
    for (int i = 0; i < 4; ++i) state.DistanceLimits[i] = kNominal + offsets[i];
    ASSERT_EQ(talcore::IllumControlOpen(state), 0);
    talcore::IllumControlReset(state);
    fake.ClearCalls();
  }
  void TearDown() override {
    delete state.Illum;
    FakeDeviceTest::TearDown();
  }

  ChannelConfig& Iris() { return state.Channels[kIrisChannel]; }
  IllumControlState& Illum() { return *state.Illum; }

  // A controller past its start-up frames with a full ring of in-range readings.
  void Running() {
    Illum().StartupFrames = 0;
    for (int32_t& sample : Illum().DistanceSamples) sample = kInRange;
  }

  // A running controller at these levers, holding nothing.
  void Levers(int gain, int shutterIndex, int level) {
    Running();
    Illum().GainStep = gain;
    Illum().HoldFrames = 0;
    Iris().ShutterStepIndex = shutterIndex;
    state.AutoIrLevel = level;
  }

  // One frame of grey `mean` everywhere, with the distance average made exactly `distance`.
  void Frame(int mean, int distance, Eye right = kNoEye, Eye left = kNoEye) {
    for (int32_t& sample : Illum().DistanceSamples) sample = distance;
    RawFrame(mean, distance, right, left);
  }

  // As Frame, with `reading` entering the ring as it stands.
  void RawFrame(int mean, int reading, Eye right = kNoEye, Eye left = kNoEye) {
    fake.registers[talcore::REG_DISTANCE] = static_cast<uint16_t>(reading);
    IrisStrip strip(640, 180, static_cast<uint8_t>(mean));
    DualIrisRequest r = strip.Request(320, 180);
    Place(r.RightEye, right, 32);
    Place(r.LeftEye, left, 352);
    talcore::IllumControlUpdate(state, r);
  }

  static void Place(EyeResult& eye, const Eye& e, int originX) {
    eye.NotFound = e.found ? 0 : 1;
    eye.CropX = originX;
    eye.CropY = 32;
    eye.PupilX = eye.IrisX = e.x - originX;
    eye.PupilY = eye.IrisY = e.y - 32;
    eye.IrisRadius = 32;
  }

  // Values written to `reg` since the last ClearCalls.
  std::vector<uint16_t> WritesTo(uint16_t reg) const {
    std::vector<uint16_t> values;
    for (const auto& [r, v] : Writes()) {
      if (r == reg) values.push_back(v);
    }
    return values;
  }
  // Gain steps sent through the indirect sensor registers.
  std::vector<uint16_t> GainWrites() const {
    std::vector<uint16_t> gains;
    const auto writes = Writes();
    for (size_t i = 1; i < writes.size(); ++i) {
      if (writes[i].first == talcore::REG_INDIRECT_DATA &&
          writes[i - 1] == std::pair<uint16_t, uint16_t>{talcore::REG_INDIRECT_ADDRESS,
                                                         talcore::IND_SENSOR_DATA}) {
        gains.push_back(writes[i].second);
      }
    }
    return gains;
  }
  std::vector<std::pair<uint16_t, uint16_t>> Writes() const {
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    for (const auto& call : fake.CallsOf(Op::WinUsbControlTransfer)) {
      if (call.bytes[0] != 0x40) continue;
      writes.emplace_back(call.bytes[4] | call.bytes[5] << 8, call.bytes[2] | call.bytes[3] << 8);
    }
    return writes;
  }
};

TEST_F(IllumControlTest, OpenSetsTheCameraToItsStartingLight) {
  delete state.Illum;
  state.IrRegisterShadow = 0;
  fake.ClearCalls();
  ASSERT_EQ(talcore::IllumControlOpen(state), 0);
  EXPECT_EQ(WritesTo(talcore::REG_IR_ILLUMINATION), (std::vector<uint16_t>{160}));
  EXPECT_EQ(GainWrites(), (std::vector<uint16_t>{24}));
  const auto writes = Writes();
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[1], (std::pair<uint16_t, uint16_t>{64, 0x20}));
  EXPECT_EQ(writes[2], (std::pair<uint16_t, uint16_t>{65, 0x35}));
  EXPECT_EQ(state.AutoIrLevel, 80);
  EXPECT_EQ(Illum().StartupFrames, 3);

  // A second open finds the shadow at 160 already and leaves register 49 alone.
  delete state.Illum;
  fake.ClearCalls();
  ASSERT_EQ(talcore::IllumControlOpen(state), 0);
  EXPECT_TRUE(WritesTo(talcore::REG_IR_ILLUMINATION).empty());
}

TEST_F(IllumControlTest, StartUpFramesPassBeforeTheInfraredCanGoOff) {
  // Right after open the ring holds zeros, far below the range: three frames pass unjudged,
  // four more are tolerated, the eighth switches off.
  Iris().IrIlluminationMode = 3;
  for (int frame = 1; frame <= 7; ++frame) {
    RawFrame(115, 0);
    EXPECT_EQ(Illum().IrOff, 0) << "frame " << frame;
  }
  EXPECT_TRUE(WritesTo(talcore::REG_IR_ILLUMINATION).empty());
  RawFrame(115, 0);
  EXPECT_EQ(Illum().IrOff, 1);
  EXPECT_EQ(WritesTo(talcore::REG_IR_ILLUMINATION), (std::vector<uint16_t>{3 * 8192}));
  EXPECT_EQ(state.IrRegisterShadow, 3 * 8192);
}

TEST_F(IllumControlTest, OffOnTheFifthOutOfRangeFrameSinceSwitchOn) {
  Running();
  // In-range frames between them do not restart the count.
  const int distances[] = {kFarOut, kInRange, kInRange, kNearOut, kInRange, kFarOut, kNearOut};
  for (int d : distances) {
    Frame(115, d);
    EXPECT_EQ(Illum().IrOff, 0);
  }
  Frame(115, kFarOut);
  EXPECT_EQ(Illum().IrOff, 1);
  EXPECT_EQ(Illum().HoldFrames, 5);
  EXPECT_EQ(WritesTo(talcore::REG_IR_ILLUMINATION), (std::vector<uint16_t>{0}));
}

TEST_F(IllumControlTest, OnAtTheFifthFrameInsideTheOnWindow) {
  Running();
  Iris().IrIlluminationMode = 3;
  for (int i = 0; i < 5; ++i) Frame(115, kFarOut);
  ASSERT_EQ(Illum().IrOff, 1);
  fake.ClearCalls();

  // The on-window (230, 520) is narrower than the range; its ends do not count, and any
  // out-of-range frame starts the count again.
  const int distances[] = {520, 230, 300, 300, 300, 300, kFarOut, 300, 300, 300, 300};
  for (int d : distances) {
    Frame(115, d);
    EXPECT_EQ(Illum().IrOff, 1) << d;
  }
  EXPECT_TRUE(WritesTo(talcore::REG_IR_ILLUMINATION).empty());
  Frame(115, 300);
  EXPECT_EQ(Illum().IrOff, 0);
  EXPECT_EQ(Illum().OffCountdown, 4);
  EXPECT_EQ(WritesTo(talcore::REG_IR_ILLUMINATION), (std::vector<uint16_t>{(20 + 3 * 1024) * 8}));
}

TEST_F(IllumControlTest, ExposureRestsWhileOffAndForFiveFramesAfter) {
  Running();
  Frame(250, kInRange);  // far too bright: the level steps down at once
  EXPECT_EQ(state.AutoIrLevel, 68);
  for (int i = 0; i < 5; ++i) Frame(250, kFarOut);
  ASSERT_EQ(Illum().IrOff, 1);
  fake.ClearCalls();

  std::string pattern;  // per frame: S when the shutter was sent, . when nothing was
  auto frame = [&](int distance) {
    fake.ClearCalls();
    Frame(250, distance);
    pattern += WritesTo(talcore::REG_SHUTTER).empty() ? '.' : 'S';
  };
  // Three frames out of range, four waiting in the on-window...
  for (int i = 0; i < 7; ++i) frame(i < 3 ? kFarOut : 300);
  EXPECT_EQ(Illum().IrOff, 1);
  // ...then the switch-on frame and four more rest; the sixth steps again.
  for (int i = 0; i < 6; ++i) frame(300);
  EXPECT_EQ(Illum().IrOff, 0);
  EXPECT_EQ(pattern, "............S");
  EXPECT_EQ(state.AutoIrLevel, 48);
  EXPECT_EQ(Illum().GainStep, 24);
}

TEST_F(IllumControlTest, BrightnessBandsAroundHalfTheBrightness) {
  // Brightness 125: b = 62, too dark 20..106, target 107..125, too bright from 126.
  struct Case {
    int mean;
    char effect;  // 'd' gain raised, 'b' level lowered, '-' nothing
  } cases[] = {{19, '-'}, {20, 'd'}, {106, 'd'}, {107, '-'}, {125, '-'}, {126, 'b'}, {255, 'b'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean);
    Levers(23, 136, 80);
    fake.ClearCalls();
    Frame(c.mean, kInRange);
    EXPECT_EQ(Illum().GainStep, c.effect == 'd' ? 24 : 23);
    EXPECT_EQ(GainWrites().size(), c.effect == 'd' ? 1u : 0u);
    EXPECT_EQ(state.AutoIrLevel < 80, c.effect == 'b');
  }
}

TEST_F(IllumControlTest, ChainOrderOfTheLevers) {
  constexpr int kNoEntry = 10000;
  struct Case {
    const char* name;
    int mean, gain, index, level;
    int expectGain, expectIndex, expectLevel;
  } cases[] = {
      {"dark: gain first", 50, 20, 136, 80, 21, 136, 80},
      {"dark: then a longer exposure", 50, 24, kShortIndex, 80, 24, kShortIndex - 4, 80},
      {"dark: then more light", 50, 24, 136, 80, 24, 136, 88},
      {"dark: nothing left", 50, 24, 136, 100, 24, 136, 100},
      {"bright: light first", 200, 20, 136, 80, 20, 136, 72},
      {"bright: then a shorter exposure", 200, 20, 136, 48, 20, 144, 48},
      {"bright: then gain, once no shutter step applies", 200, 20, kNoEntry, 48, 19, kNoEntry, 48},
      {"bright: nothing left", 200, 4, kNoEntry, 48, 4, kNoEntry, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Levers(c.gain, c.index, c.level);
    Frame(c.mean, kInRange);
    EXPECT_EQ(Illum().GainStep, c.expectGain);
    EXPECT_EQ(Iris().ShutterStepIndex, c.expectIndex);
    EXPECT_EQ(state.AutoIrLevel, c.expectLevel);
  }
  // With the channel's Agc off the controller leaves the exposure to the user.
  Running();
  Iris().Agc = 0;
  fake.ClearCalls();
  Frame(250, kInRange);
  EXPECT_EQ(state.AutoIrLevel, 48);
  EXPECT_TRUE(WritesTo(talcore::REG_SHUTTER).empty());
}

TEST_F(IllumControlTest, HoldFramesAfterAChange) {
  // X: a frame that changed something, .: a frame that did nothing at all.
  struct Case {
    const char* name;
    int mean, gain, index;
    const char* pattern;
  } cases[] = {
      {"gain at 50 holds two frames", 50, 20, 136, "X..X..X"},
      {"shutter at 100 holds three", 100, 24, kShortIndex, "X...X"},
      {"level at 100 holds two", 100, 24, 136, "X..X..X"},
      {"gain at 30 holds none", 30, 20, 136, "XXXX"},
      {"shutter at 50 holds none", 50, 24, kShortIndex, "XXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Levers(c.gain, c.index, 80);
    std::string pattern;
    for (size_t i = 0; c.pattern[i] != '\0'; ++i) {
      fake.ClearCalls();
      Frame(c.mean, kInRange);
      // A frame that steps sends something; one that holds sends nothing.
      pattern += Writes().empty() ? '.' : 'X';
    }
    EXPECT_EQ(pattern, c.pattern);
  }
}

TEST_F(IllumControlTest, MeasurementBoxes) {
  IrisStrip strip(640, 180, 0);
  // Memory rows y0..y1-1 and columns x0..x1-1 set to v.
  auto fill = [&](int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) strip.Data()[y * 640 + x] = v;
    }
  };
  auto mean = [&](Eye right, Eye left, uint16_t invert) {
    DualIrisRequest r = strip.Request(320, 180);
    Place(r.RightEye, right, 32);
    Place(r.LeftEye, left, 352);
    return talcore::EyeRegionMean(r, invert);
  };
  // An eye at (160, 90), radius 32: columns 96..223; memory rows 57..104 (R below the centre
  // and R/2 above it as displayed), or 73..120 with Invert.
  fill(96, 57, 224, 105, 100);
  EXPECT_EQ(mean(kRightEye, kNoEye, 0), 100);
  EXPECT_EQ(mean(kRightEye, kNoEye, 1), 100 * 32 / 48);
  fill(416, 57, 544, 105, 50);
  EXPECT_EQ(mean(kRightEye, kLeftEye, 0), 75);
  EXPECT_EQ(mean(kNoEye, kLeftEye, 0), 50);

  // Neither found: fixed boxes of 8q x 4q (q = 16) in the middle of each half.
  strip = IrisStrip(640, 180, 0);
  fill(96, 58, 224, 122, 80);
  fill(416, 58, 544, 122, 40);
  EXPECT_EQ(mean(kNoEye, kNoEye, 0), 60);

  // Near the edge the box is what the picture holds of it.
  strip = IrisStrip(640, 180, 0);
  fill(0, 57, 84, 105, 90);
  EXPECT_EQ(mean(Eye{true, 20, 90}, kNoEye, 0), 90);

  const uint8_t pixels[] = {1, 2, 3, 4};
  EXPECT_EQ(talcore::RegionMean(pixels, 2, 0, 0, 2, 1), 1);
  EXPECT_EQ(talcore::RegionMean(pixels, 2, 0, 0, 2, 2), 2);
  EXPECT_EQ(talcore::RegionMean(pixels, 2, 1, 0, 1, 2), 0);
}

TEST_F(IllumControlTest, ZoneFollowsTheFourReadingAverageAndDrivesTheAutomaticLed) {
  Running();
  Iris().RgbLed = 8;
  // The LED is sent when its colour changes; the camera keeps it meanwhile.
  struct Case {
    int distance;
    int zone;
    std::vector<uint16_t> sent;
  } cases[] = {{287, 0, {0x100}}, {288, 1, {0x200}}, {312, 1, {}}, {313, 2, {0x400}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    fake.ClearCalls();
    Frame(115, c.distance);
    EXPECT_EQ(state.DistanceZone, c.zone);
    EXPECT_EQ(WritesTo(talcore::REG_RGB_LED), c.sent);
  }
  // Three readings of 288 and one of 336 average to 300: in focus.
  Frame(115, 288);
  fake.ClearCalls();
  RawFrame(115, 336);
  EXPECT_EQ(state.DistanceZone, 1);
  EXPECT_TRUE(WritesTo(talcore::REG_RGB_LED).empty());

  // After a control write, and at a stream start, the colour is sent again unchanged.
  talcore::ForgetSentRegisters(state);
  fake.ClearCalls();
  Frame(115, 300);
  EXPECT_EQ(WritesTo(talcore::REG_RGB_LED), (std::vector<uint16_t>{0x200}));
  talcore::IllumControlReset(state);
  fake.ClearCalls();
  Frame(115, 300);
  EXPECT_EQ(WritesTo(talcore::REG_RGB_LED), (std::vector<uint16_t>{0x200}));

  // A write that failed is tried again on the next frame (the distance read comes first).
  Frame(115, 250);
  fake.FailOn(Op::WinUsbControlTransfer, 2);
  fake.ClearCalls();
  Frame(115, 300);
  Frame(115, 300);
  EXPECT_EQ(WritesTo(talcore::REG_RGB_LED), (std::vector<uint16_t>{0x200, 0x200}));

  // A failed read enters the ring as 0.
  fake.FailOn(Op::WinUsbControlTransfer);
  RawFrame(115, 300);
  EXPECT_EQ(Illum().DistanceSamples[(Illum().DistanceSamplePos + 3) % 4], 0);

  // Any other LED setting is the user's: register 18 is not touched.
  Iris().RgbLed = 2;
  fake.ClearCalls();
  Frame(115, 250);
  EXPECT_EQ(state.DistanceZone, 0);
  EXPECT_TRUE(WritesTo(talcore::REG_RGB_LED).empty());
}

TEST_F(IllumControlTest, ShutterSentWhenItChangesOrTheCameraMayHaveAnother) {
  // In the target band nothing steps; the shutter of the step index reaches the camera once.
  Running();
  const uint16_t shutter =
      static_cast<uint16_t>(24000 / Iris().ShutterSteps[Iris().ShutterStepIndex]);
  std::vector<uint16_t> sent;
  for (int i = 0; i < 3; ++i) {
    fake.ClearCalls();
    Frame(115, kInRange);
    for (uint16_t v : WritesTo(talcore::REG_SHUTTER)) sent.push_back(v);
  }
  EXPECT_EQ(sent, (std::vector<uint16_t>{shutter}));
  // A control write may have changed it: sent again.
  talcore::ForgetSentRegisters(state);
  fake.ClearCalls();
  Frame(115, kInRange);
  EXPECT_EQ(WritesTo(talcore::REG_SHUTTER), (std::vector<uint16_t>{shutter}));

  // A shutter step writes the new value itself; the next frame that steps nothing confirms it.
  Levers(24, kShortIndex, 80);
  fake.ClearCalls();
  Frame(50, kInRange);  // too dark, gain at the top: a longer exposure, no hold at 50
  const std::vector<uint16_t> stepped = WritesTo(talcore::REG_SHUTTER);
  ASSERT_EQ(stepped.size(), 2u);  // the refresh of the old index, then the step
  fake.ClearCalls();
  Frame(115, kInRange);
  EXPECT_EQ(WritesTo(talcore::REG_SHUTTER), (std::vector<uint16_t>{stepped[1]}));
  fake.ClearCalls();
  Frame(115, kInRange);
  EXPECT_TRUE(WritesTo(talcore::REG_SHUTTER).empty());
}

class ReadinessTest : public IllumControlTest {
 protected:
  void SetUp() override {
    IllumControlTest::SetUp();
    Running();
    Iris().AutoAcquire = 1;
  }
  // A frame 100 ms after the previous one.
  void Step(Eye right, Eye left, int distance = kInRange) {
    Frame(115, distance, right, left);
    Illum().HoldStart -= kFrameTicks;
  }
};

TEST_F(ReadinessTest, FiveSteadyFramesAndTheHoldTime) {
  struct Case {
    int holdTime;
    int readyAt;  // steady frame at which readiness rises
  } cases[] = {{0, 5}, {400, 5}, {500, 5}, {600, 6}, {900, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holdTime);
    Iris().AutoAcquireHoldTime = static_cast<uint16_t>(c.holdTime);
    Step(kRightEye, kLeftEye);
    Step(kRightEye, kWiderLeftEye);  // the eyes' span changed: the run starts here
    EXPECT_EQ(Illum().StableCount, 0);
    EXPECT_EQ(state.AutoAcquireReady, 0);
    for (int frame = 1; frame <= 10; ++frame) {
      Step(kRightEye, kWiderLeftEye);
      EXPECT_EQ(Illum().StableCount, frame);
      EXPECT_EQ(state.AutoAcquireReady, frame >= c.readyAt ? 1 : 0) << "steady frame " << frame;
    }
  }
}

TEST_F(ReadinessTest, WhatCountsAsSteady) {
  const Eye rightMoved{true, 165, 90}, rightNudged{true, 164, 94};
  struct Case {
    const char* name;
    Eye right, left;
    int distance;
    bool steady;
  } cases[] = {
      {"both eyes still", kRightEye, kLeftEye, kInRange, true},
      {"within Width / 160 pixels", rightNudged, Eye{true, 484, 94}, kInRange, true},
      {"the right eye alone", kRightEye, kNoEye, kInRange, true},
      {"the left eye alone", kNoEye, kLeftEye, kInRange, true},
      {"no eye", kNoEye, kNoEye, kInRange, false},
      {"both moved along", rightMoved, Eye{true, 485, 90}, kInRange, false},
      {"span changed by 5", rightMoved, kLeftEye, kInRange, false},
      {"too near", kRightEye, kLeftEye, 287, false},
      {"too far", kRightEye, kLeftEye, 313, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Iris().AutoAcquireHoldTime = 0;
    Step(kRightEye, kWiderLeftEye);
    for (int i = 0; i < 6; ++i) Step(kRightEye, kLeftEye);
    ASSERT_EQ(Illum().StableCount, 5);
    ASSERT_EQ(state.AutoAcquireReady, 1);
    const int64_t holdStart = Illum().HoldStart;
    Step(c.right, c.left, c.distance);
    EXPECT_EQ(Illum().StableCount, c.steady ? 6 : 0);
    EXPECT_EQ(state.AutoAcquireReady, c.steady ? 1 : 0);
    if (!c.steady) {
      EXPECT_EQ(Illum().HoldElapsedMs, 0);
      EXPECT_GT(Illum().HoldStart, holdStart);  // the hold timer restarted
    }
  }
}

TEST_F(ReadinessTest, KeptUntilTheNextStreamWhenAutomaticAcquisitionIsOff) {
  Iris().AutoAcquireHoldTime = 0;
  for (int i = 0; i < 6; ++i) Step(kRightEye, kLeftEye);
  ASSERT_EQ(state.AutoAcquireReady, 1);
  Iris().AutoAcquire = 0;
  Step(kNoEye, kNoEye, 250);
  EXPECT_EQ(state.AutoAcquireReady, 1);
  talcore::IllumControlReset(state);
  EXPECT_EQ(state.AutoAcquireReady, 0);
  EXPECT_EQ(state.DistanceZone, 0);
}

}  // namespace
