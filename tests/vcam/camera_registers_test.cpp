// Register semantics of the camera itself, in-process: directions, channels, derived and
// self-changing registers, the indirect bus, sound, button and flash.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "device/camera.h"

namespace {

using namespace vcam::device;

// Each test gets a fresh Camera built from a default CameraConfig, so register values, logs and
// counters never carry over from one test to the next. Tests drive the camera through Read, Write
// and Refused, inspect the rest through Snapshot, and pass time only through RunFrames, which
// hands the camera a duration for each frame instead of sleeping.
class CameraTest : public ::testing::Test {
 protected:
  // A refused read is recorded as a failure but does not stop the test, because a function that
  // returns a value cannot use ASSERT.
  uint16_t Read(uint16_t reg) {
    uint16_t value = 0xFFFF;
    EXPECT_TRUE(camera.ReadRegister(reg, &value)) << "register " << reg;
    return value;
  }
  bool Refused(uint16_t reg) {
    uint16_t value = 0;
    return !camera.ReadRegister(reg, &value);
  }
  void Write(uint16_t reg, uint16_t value) {
    EXPECT_TRUE(camera.WriteRegister(reg, value)) << "register " << reg;
  }
  // Streams `count` frames of a small window the way the bulk pipe would.
  void RunFrames(int count, double seconds = 1.0 / 30) {
    // The geometry goes to whichever channel is selected at the time, so a test that needs channel
    // 1 must write REG_CHANNEL before it calls this.
    Write(REG_SOURCE_WIDTH, 160);
    Write(REG_SOURCE_HEIGHT, 120);
    Write(REG_WINDOW_WIDTH, 160);
    Write(REG_WINDOW_HEIGHT, 120);
    // The three calls form one cycle: take a job, render it, then report it sent with its size,
    // duration and ground truth. A failed ASSERT here leaves RunFrames only; the calling test goes
    // on.
    for (int i = 0; i < count; ++i) {
      FrameJob job;
      ASSERT_TRUE(camera.NextFrameJob(&job));
      vcam::scene::GroundTruth truth;
      const auto frame = camera.Produce(job, false, &truth);
      camera.FrameSent(job, frame.size(), seconds, truth);
    }
  }
  void SelectIndirect(uint16_t indirect) { Write(REG_INDIRECT_ADDRESS, indirect); }

  Camera camera{CameraConfig{}};
};

TEST_F(CameraTest, DirectionsAndAcceptedValues) {
  for (uint16_t reg : {8, 14, 16, 33, 34, 60, 61, 62, 66, 67, 68}) {
    EXPECT_FALSE(camera.WriteRegister(reg, 1)) << "read-only " << reg;
  }
  for (uint16_t reg : {0, 3, 11, 12, 22, 70, 0xFFFF}) {
    EXPECT_TRUE(Refused(reg)) << "unknown " << reg;
    EXPECT_FALSE(camera.WriteRegister(reg, 0)) << "unknown " << reg;
  }
  // Table registers refuse single-value access in both directions and take a block instead: 255
  // bytes are refused and 256 accepted.
  for (uint16_t reg : {REG_TONE_CURVE, REG_QUANT_TABLE}) {
    EXPECT_TRUE(Refused(reg)) << "table " << reg;
    EXPECT_FALSE(camera.WriteRegister(reg, 0)) << "table " << reg;
    EXPECT_FALSE(camera.WriteBlock(reg, std::vector<uint8_t>(255))) << "table size " << reg;
    EXPECT_TRUE(camera.WriteBlock(reg, std::vector<uint8_t>(256))) << "table " << reg;
  }
  EXPECT_FALSE(camera.WriteBlock(REG_SHUTTER, std::vector<uint8_t>(4)));
  // The pairs sit on both sides of a limit, such as AGC 3 and 4. Others probe the bit layout:
  // 0xE0F8 is (7 * 1024 + 31) * 8 and passes, while 0xE0F9 also sets bit 0 and is refused; the LED
  // takes 5 in the high byte but not in the low one.
  struct Case {
    uint16_t reg, value;
    bool ok;
  } cases[] = {
      {REG_STREAM_MODE, 2, true},
      {REG_STREAM_MODE, 3, false},
      {REG_CHANNEL, 2, false},
      {REG_COMPRESSION, 16, true},
      {REG_COMPRESSION, 8, false},
      {REG_AGC, 3, true},
      {REG_AGC, 4, false},
      {REG_IR_ILLUMINATION, 0xE0F8, true},
      {REG_IR_ILLUMINATION, 0xE0F9, false},
      {REG_RGB_LED, 0x0500, true},
      {REG_RGB_LED, 0x0005, false},
      {REG_FLASH_MODE, 3, false},
      {REG_MIRROR, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.WriteRegister(c.reg, c.value), c.ok) << c.reg << " <- " << c.value;
  }
}

TEST_F(CameraTest, WriteOnlyRegistersReadBackPerChannel) {
  EXPECT_EQ(Read(REG_BRIGHTNESS), 128) << "power-on value";
  Write(REG_BRIGHTNESS, 77);
  Write(REG_RGB_LED, 0x0200);
  EXPECT_EQ(Read(REG_BRIGHTNESS), 77);
  // Brightness now reads 128 again although channel 0 holds 77, while the LED value written under
  // channel 0 stays visible. Switching back further down proves that 77 was kept and not
  // overwritten.
  Write(REG_CHANNEL, 1);
  EXPECT_EQ(Read(REG_BRIGHTNESS), 128) << "the face channel keeps its own";
  EXPECT_EQ(Read(REG_RGB_LED), 0x0200) << "one LED for the device";
  EXPECT_EQ(Read(REG_MAX_WIDTH), 1600);
  EXPECT_EQ(Read(REG_MAX_HEIGHT), 1200);
  Write(REG_CHANNEL, 0);
  EXPECT_EQ(Read(REG_BRIGHTNESS), 77);
  EXPECT_EQ(Read(REG_MAX_WIDTH), 2560);
  EXPECT_EQ(Read(REG_MAX_HEIGHT), 1920);
  EXPECT_EQ(Read(REG_HARDWARE_VERSION), 0x0102);
  EXPECT_EQ(Read(REG_NOMINAL_DISTANCE), 300);
}

// The host builds its exposure steps 1/x for x = 4, 5, ... while consecutive x still give
// different shutter values; the iris control's range starts at the 135th step, which must be
// x = 138 for both mains frequencies.
TEST_F(CameraTest, ShutterRateFollowsFlickerAndKeepsStepsLinearPast138) {
  for (uint16_t flicker : {0, 1}) {
    Write(REG_FLICKER, flicker);
    const uint16_t rate = Read(REG_SHUTTER_RATE);
    EXPECT_EQ(rate, flicker ? 24000 : 20000);
    long previous = 0;
    int linearSteps = 0;
    // x = 138 is the 135th step, so the count must exceed 134. With rate 20000, x = 151 gives
    // 132.45 and x = 152 gives 131.58; both round to 132, so the loop stops there with 148 steps
    // counted.
    for (int x = 4; x <= 515; ++x, ++linearSteps) {
      const long shutter = static_cast<long>(static_cast<double>(rate) / x + 0.5);
      if (shutter == previous) break;
      previous = shutter;
    }
    EXPECT_GT(linearSteps, 134) << "flicker " << flicker;
  }
}

TEST_F(CameraTest, IndirectBusReachesSensorAndMemory) {
  // Access takes two stages: REG_INDIRECT_ADDRESS picks what REG_INDIRECT_DATA means, and the
  // sensor address written through it picks the sensor register. The write lands in the sensor of
  // the selected channel, here 0.
  SelectIndirect(IND_SENSOR_ADDRESS);
  Write(REG_INDIRECT_DATA, kSensorAnalogGain);
  SelectIndirect(IND_SENSOR_DATA);
  Write(REG_INDIRECT_DATA, 24);
  EXPECT_EQ(Read(REG_INDIRECT_DATA), 24);
  EXPECT_EQ(camera.Snapshot().channels[0].sensor[kSensorAnalogGain], 24);
  EXPECT_EQ(camera.Snapshot().channels[1].sensor[kSensorAnalogGain], 0) << "other sensor";

  // Memory needs the address first, then the read command, and only then data. Before the command
  // the data register refuses reads, and command 7 is refused too.
  SelectIndirect(IND_MEMORY_ADDRESS);
  Write(REG_INDIRECT_DATA, kFaceDefectTableAddress);
  SelectIndirect(IND_MEMORY_DATA);
  EXPECT_TRUE(Refused(REG_INDIRECT_DATA)) << "no read started";
  SelectIndirect(IND_MEMORY_COMMAND);
  EXPECT_FALSE(camera.WriteRegister(REG_INDIRECT_DATA, 7)) << "unknown command";
  Write(REG_INDIRECT_DATA, kMemoryCommandRead);
  SelectIndirect(IND_MEMORY_DATA);
  EXPECT_EQ(Read(REG_INDIRECT_DATA), 0x4450);
  // Five bytes take three words: the odd byte ends the word count N.
  std::vector<uint8_t> block(5);
  ASSERT_TRUE(camera.ReadBlock(REG_INDIRECT_DATA, block));
  // Words arrive low byte first, so 0x4354 gives 54 43 and 0x0100 gives 00 01. The fifth byte
  // depends on the length of the defect list and is left out of the comparison.
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4),
            (std::vector<uint8_t>{0x54, 0x43, 0x00, 0x01}));
  EXPECT_EQ(Read(REG_INDIRECT_DATA), 3) << "the defect list starts with its table count";
}

TEST_F(CameraTest, UnknownIndirectRegisterStalls) {
  // Selecting an unknown indirect register is itself accepted; the refusal comes only when the
  // data register is used.
  SelectIndirect(12);
  EXPECT_TRUE(Refused(REG_INDIRECT_DATA));
  EXPECT_FALSE(camera.WriteRegister(REG_INDIRECT_DATA, 1));
  SelectIndirect(IND_SENSOR_ADDRESS);
  EXPECT_FALSE(camera.WriteRegister(REG_INDIRECT_DATA, 256)) << "the sensor has 256 registers";
}

TEST_F(CameraTest, AudioPulsePlaysAndRegisterKeepsWhatIsWritten) {
  // Only the two writes that contain 128 count as pulses; the writes of 1 between them do not. The
  // tone is the high byte, so 3 * 256 + 128 plays tone 3 and the last pulse leaves tone 0. The
  // register itself reads back the final 1.
  Write(REG_AUDIO_OUT, 1);
  Write(REG_AUDIO_OUT, 3 * 256 + 128);
  Write(REG_AUDIO_OUT, 1);
  Write(REG_AUDIO_OUT, 0 * 256 + 128);
  Write(REG_AUDIO_OUT, 1);
  const CameraSnapshot s = camera.Snapshot();
  EXPECT_EQ(s.audioPulses, 2u);
  EXPECT_EQ(s.lastTone, 0);
  EXPECT_EQ(Read(REG_AUDIO_OUT), 1);
}

TEST_F(CameraTest, ButtonHoldsBitZeroAndLatchesBitOneUntilRead) {
  EXPECT_EQ(Read(REG_BUTTON), 0);
  // The press gives 3: bit 0 for held plus the latched bit 1. That read clears the latch, so the
  // next one gives 1. A click is over before any read, which leaves only the latch, 2.
  camera.PressButton();
  EXPECT_EQ(Read(REG_BUTTON), 3);
  EXPECT_EQ(Read(REG_BUTTON), 1);
  camera.ReleaseButton();
  EXPECT_EQ(Read(REG_BUTTON), 0);
  camera.ClickButton();
  EXPECT_EQ(Read(REG_BUTTON), 2);
  EXPECT_EQ(Read(REG_BUTTON), 0);
}

TEST_F(CameraTest, DistanceFollowsTheSubject) {
  EXPECT_EQ(Read(REG_DISTANCE), 300);
  camera.SetSubjectDistance(412.4);
  EXPECT_EQ(Read(REG_DISTANCE), 412);
  camera.SetSubjectPresent(false);
  // With no subject the register gives a fixed sentinel, not the last measured distance.
  EXPECT_EQ(Read(REG_DISTANCE), kNoTargetDistanceMm);
}

TEST_F(CameraTest, StillFlashRechargesInCameraTime) {
  Write(REG_FLASH_MODE, 1);
  Write(REG_FLASH_ILLUMINATION, 6);
  Write(REG_STREAM_MODE, 1);
  RunFrames(1);
  EXPECT_EQ(Read(REG_FLASH_STATUS), 1) << "no flash while previewing";
  Write(REG_STREAM_MODE, 2);
  RunFrames(1, 0.125);
  EXPECT_EQ(Read(REG_FLASH_STATUS), 0) << "recharging";
  EXPECT_EQ(camera.Snapshot().flashesFired, 1u);
  RunFrames(10, 0.125);  // 1.375 s: no second pulse while charging
  EXPECT_EQ(camera.Snapshot().flashesFired, 1u);
  EXPECT_EQ(Read(REG_FLASH_STATUS), 0);
  // Back in mode 1 the camera can finish charging without firing again, which keeps flashesFired
  // at 1. The status is still 0 ten frames after the flash and must be 1 after twelve.
  Write(REG_STREAM_MODE, 1);
  RunFrames(2, 0.125);
  EXPECT_EQ(Read(REG_FLASH_STATUS), 1);
  EXPECT_EQ(camera.Snapshot().flashesFired, 1u);
}

TEST_F(CameraTest, AutomaticExposureMovesTheShutterOnlyWhenOn) {
  Write(REG_STREAM_MODE, 1);
  // With AGC off the shutter must stay at 5 through five frames; this is the control for the
  // second half, where the same five frames must move it.
  Write(REG_AGC, 0);
  Write(REG_SHUTTER, 5);
  RunFrames(5);
  EXPECT_EQ(Read(REG_SHUTTER), 5);
  Write(REG_AGC, 1);
  RunFrames(5);
  EXPECT_NE(Read(REG_SHUTTER), 5) << "a 1/4800 s exposure is far too dark";
}

TEST_F(CameraTest, WhiteBalanceFollowsTheLightWhenAutomatic) {
  Write(REG_CHANNEL, 1);
  Write(REG_STREAM_MODE, 1);
  Write(REG_WHITE_BALANCE, 0);
  Write(REG_RED_BALANCE, 140);
  RunFrames(3);
  EXPECT_EQ(Read(REG_RED_BALANCE), 140);
  Write(REG_WHITE_BALANCE, 1);
  // Twenty frames let the automatic balance settle before the baseline is taken, and twenty more
  // let it follow the added light.
  RunFrames(20);
  const uint16_t warmLight = Read(REG_BLUE_BALANCE);
  Write(REG_WHITE_ILLUMINATION, 200);
  RunFrames(20);
  EXPECT_LT(Read(REG_BLUE_BALANCE), warmLight) << "white light needs less blue gain";
}

TEST_F(CameraTest, WriteLogKeepsOrderChannelAndBlocks) {
  Write(REG_CONTRAST, 90);
  Write(REG_CHANNEL, 1);
  Write(REG_CONTRAST, 91);
  ASSERT_TRUE(camera.WriteBlock(REG_QUANT_TABLE, std::vector<uint8_t>(256, 1)));
  const CameraSnapshot s = camera.Snapshot();
  ASSERT_EQ(s.log.size(), 4u);
  EXPECT_EQ(s.log[0].reg, REG_CONTRAST);
  EXPECT_EQ(s.log[0].channel, 0);
  EXPECT_EQ(s.log[2].channel, 1);
  EXPECT_EQ(s.log[2].value, 91);
  EXPECT_EQ(s.log[3].blockBytes, 256u);
  // REG_CONTRAST was written twice, but each write counts for the channel selected at the time, so
  // channel 1 shows one.
  EXPECT_EQ(s.channels[1].counts[REG_CONTRAST].writes, 1u);
  EXPECT_TRUE(s.channels[1].quantTables.present);
  EXPECT_FALSE(s.channels[0].quantTables.present);

  // With the four earlier entries this makes 5004 writes, more than the log holds. Its size stops
  // at the capacity and the newest write stays at the back, so old entries give way.
  for (int i = 0; i < 5000; ++i) Write(REG_PASS_15, static_cast<uint16_t>(i));
  const CameraSnapshot full = camera.Snapshot();
  EXPECT_EQ(full.log.size(), kWriteLogCapacity);
  EXPECT_EQ(full.log.back().value, 4999);
}

}  // namespace
