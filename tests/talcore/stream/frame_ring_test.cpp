// The frame ring over the recording provider, with the reader's scan and the tick count
// driven by hand where timing must be forced.
#include "stream/frame_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "fake_device.h"
#include "iris/illum_control.h"
#include "stream/stream_control.h"
#include "talcore.h"

namespace {

using talcore::FrameRing;
using talcore::FrameSlot;
using testsupport::Op;

void SetSlot(FrameSlot& slot, uint32_t state, uint32_t tick) {
  slot.state.store(state);
  slot.tick.store(tick);
}

TEST(ReaderScan, KeepsEqualTicksAndDropsOnlyStrictlyOlderFrames) {
  FrameRing ring;
  SetSlot(ring.slots[0], talcore::SLOT_FULL, 100);
  SetSlot(ring.slots[1], talcore::SLOT_FULL, 100);
  SetSlot(ring.slots[2], talcore::SLOT_TAKEN, 90);
  EXPECT_EQ(talcore::ScanForFreeSlot(ring), -1);
  EXPECT_EQ(ring.slots[0].state, talcore::SLOT_FULL);
  EXPECT_EQ(ring.slots[1].state, talcore::SLOT_FULL);

  SetSlot(ring.slots[1], talcore::SLOT_FULL, 101);
  EXPECT_EQ(talcore::ScanForFreeSlot(ring), -1);  // dropped, but not filled in this scan
  EXPECT_EQ(ring.slots[0].state, talcore::SLOT_FREE);
  EXPECT_EQ(talcore::ScanForFreeSlot(ring), 0);
}

class RingTest : public testsupport::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    auto& s = Bound(true);
    ASSERT_EQ(talcore::CreateFrameRing(s), 0);
  }
  void TearDown() override {
    talcore::FreeFrameRing(state);
    talcore::FreeImageBuffers(state);
    FakeDeviceTest::TearDown();
  }
};

TEST_F(RingTest, TakeFromAStoppedStreamFailsAtOnce) {
  talcore::Frame frame{};
  EXPECT_EQ(talcore::TakeFrame(state, &frame), 1);
  EXPECT_TRUE(fake.CallsOf(Op::WinUsbReadPipe).empty());
  uint8_t unrelated = 0;
  talcore::ReleaseFrame(state, &unrelated);  // unknown pointer: nothing happens
}

TEST_F(RingTest, AStoppedStreamLeavesNoFrameToTake) {
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  talcore::Frame frame{};
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  talcore::ReleaseFrame(state, frame.data);
  talcore::StopRing(state);
  for (const FrameSlot& slot : state.Ring->slots) EXPECT_EQ(slot.state, talcore::SLOT_FREE);
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  talcore::ReleaseFrame(state, frame.data);
  talcore::StopRing(state);
}

TEST_F(RingTest, SingleModeReadsTheSlotSizeAndReleaseIsANoOp) {
  ASSERT_EQ(talcore::StartRing(state, 2, 1234), 0);
  talcore::Frame frame{};
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  const auto reads = fake.CallsOf(Op::WinUsbReadPipe);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].length, 1234u);
  EXPECT_EQ(reads[0].code, 0x81u);
  EXPECT_EQ(frame.bytes, 1234u);
  talcore::ReleaseFrame(state, frame.data);
  EXPECT_EQ(state.Ring->slots[0].state, talcore::SLOT_FREE);
  fake.FailOn(Op::WinUsbReadPipe);
  EXPECT_EQ(talcore::TakeFrame(state, &frame), 1);
}

TEST_F(RingTest, StillsWaitTheFrameBudgetPlusTheExposureAndTheReaderWaitsForEver) {
  auto& ch = state.Channels[0];
  ch.Shutter = 2400;
  ch.ShutterRate = 24000;  // a tenth of a second
  ASSERT_EQ(talcore::StartRing(state, 2, 64), 0);
  talcore::Frame frame{};
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  talcore::StopRing(state);
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  talcore::ReleaseFrame(state, frame.data);
  talcore::StopRing(state);
  const auto reads = fake.CallsOf(Op::WinUsbReadPipe);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0].timeoutMs, 5100u);
  EXPECT_EQ(reads[1].timeoutMs, 0u);
}

uint32_t FrozenClock() {
  return 4242;
}

TEST_F(RingTest, AFullRingOfEqualTicksWaitsForARelease) {
  // Frames that arrive within one tick are all kept; with nobody taking them the ring stays
  // full, and the reader must wait for a release instead of scanning at full speed.
  state.Ring->tickCount = FrozenClock;
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::clock_t before = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double cpuMs = 1000.0 * double(std::clock() - before) / CLOCKS_PER_SEC;
  EXPECT_LT(cpuMs, 150.0);  // a spinning reader takes all 300
  EXPECT_EQ(fake.CallsOf(Op::WinUsbReadPipe).size(), 3u);

  talcore::Frame frame{};
  ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
  talcore::ReleaseFrame(state, frame.data);
  for (int i = 0; i < 1000 && fake.CallsOf(Op::WinUsbReadPipe).size() == 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(fake.CallsOf(Op::WinUsbReadPipe).size(), 4u);  // the released slot, filled again
  talcore::StopRing(state);                                // wakes the waiting reader
}

TEST_F(RingTest, AGoneDeviceFailsTheTakeAtOnce) {
  fake.FailEvery(Op::WinUsbReadPipe, talcore::platform::kErrorDeviceNotConnected);
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  // The budget never runs out on this clock: only the reader's report can end the wait.
  state.Ring->tickCount = FrozenClock;
  talcore::Frame frame{};
  EXPECT_EQ(talcore::TakeFrame(state, &frame), 1);
  talcore::StopRing(state);
}

// Frozen until the test lets time run on, counting every look.
std::atomic<bool> clockHeld{true};
std::atomic<int> clockLooks{0};
uint32_t HeldClock() {
  ++clockLooks;
  return clockHeld ? 4242 : 4242 + 2 * talcore::kFrameWaitMs;
}

TEST_F(RingTest, AStopWakesAWaitingTakeAndLetsItGoBeforeTheSlotsAreReset) {
  // No frame comes and the budget never runs out: only the stop can end the take's wait.
  fake.FailEvery(Op::WinUsbReadPipe, talcore::platform::kErrorGenFailure);
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  state.Ring->tickCount = HeldClock;
  clockHeld = true;
  clockLooks = 0;
  auto take = std::async(std::launch::async, [&] {
    talcore::Frame frame{};
    return talcore::TakeFrame(state, &frame);
  });
  while (clockLooks < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // waiting
  talcore::StopRing(state);
  const bool woken = take.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(woken) << "the stop left the take waiting";
  clockHeld = false;  // lets a take the stop missed run out of budget, so the test can end
  EXPECT_EQ(take.get(), 1);
}

TEST_F(RingTest, FailingReadsAreRetriedAfterAGrowingPauseUntilTheyWorkAgain) {
  fake.FailEvery(Op::WinUsbReadPipe, talcore::platform::kErrorGenFailure);
  ASSERT_EQ(talcore::StartRing(state, 1, 64), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Back to back, 300 ms holds hundreds of thousands of reads; with pauses of up to 50 ms,
  // a few dozen at most.
  EXPECT_LT(fake.CallsOf(Op::WinUsbReadPipe).size(), 100u);
  fake.FailEvery(Op::WinUsbReadPipe, 0);
  talcore::Frame frame{};
  EXPECT_EQ(talcore::TakeFrame(state, &frame), 0);
  talcore::ReleaseFrame(state, frame.data);
  talcore::StopRing(state);
}

uint32_t scriptedTick = 0;
int tickCalls = 0;
uint32_t ScriptedTicks() {
  ++tickCalls;
  return scriptedTick += 1000;  // every look at the clock is a second later
}

TEST_F(RingTest, TickWrapRestartsTheFrameBudget) {
  // No reader runs: the consumer waits on an empty ring until its budget is spent.
  state.Ring->mode = talcore::RING_THREADED;
  state.Ring->tickCount = ScriptedTicks;
  for (uint32_t start : {100000u, 0xFFFFFFFFu - 2500}) {
    scriptedTick = start;
    tickCalls = 0;
    talcore::Frame frame{};
    EXPECT_EQ(talcore::TakeFrame(state, &frame), 1);
    // Without a wrap the sixth look is past 5,000 ms; across the wrap the budget restarts.
    EXPECT_EQ(tickCalls, start == 100000u ? 7 : 9);
  }
  state.Ring->mode = talcore::RING_IDLE;
}

TEST_F(RingTest, SlotSizesFollowTheTransposedWindow) {
  struct Case {
    uint16_t compressed;
    uint32_t size;
  } cases[] = {{0, 614400}, {1, 921600 + 512}};  // compressed: room for headers and tables too
  for (const Case& c : cases) {
    auto& ch = state.Channels[0];
    ch.WindowWidth = ch.SourceWidth = 640;
    ch.WindowHeight = ch.SourceHeight = 480;
    ch.Rotation = 90;
    ch.Format = OC_FORMAT_RGB24;
    ch.CompressedTx = c.compressed;
    state.Illum = nullptr;
    talcore::IllumControlState illum{};
    state.Illum = &illum;
    ASSERT_EQ(talcore::SetStreamMode(state, 1), 0);
    for (const FrameSlot& slot : state.Ring->slots) EXPECT_EQ(slot.size, c.size);
    EXPECT_EQ(state.FrameWidth, 480);
    EXPECT_EQ(state.FrameHeight, 640);
    EXPECT_EQ(state.OutputImageSize, 640 * 480 * 3);
    EXPECT_EQ(state.RotateBufferSize, 640 * 480 * 3);
    EXPECT_EQ(state.DecodeBufferSize, c.compressed ? 640 * 480 * 2 : 0);
    talcore::Frame frame{};
    ASSERT_EQ(talcore::TakeFrame(state, &frame), 0);
    talcore::ReleaseFrame(state, frame.data);
    ASSERT_EQ(talcore::SetStreamMode(state, 0), 0);
    state.Illum = nullptr;
    EXPECT_EQ(state.Ring->mode, talcore::RING_IDLE);
    EXPECT_EQ(state.GrayBuffer, nullptr);
  }
}

TEST_F(RingTest, StartingARunningRingFailsAndStopsIt) {
  auto& ch = state.Channels[1];
  state.SelectedChannel = 1;
  ch.WindowWidth = ch.SourceWidth = 64;
  ch.WindowHeight = ch.SourceHeight = 48;
  ch.Format = OC_FORMAT_YUYV;
  ASSERT_EQ(talcore::SetStreamMode(state, 2), 0);
  EXPECT_EQ(talcore::SetStreamMode(state, 1), 1);
  EXPECT_EQ(state.Ring->mode, talcore::RING_IDLE);
  EXPECT_EQ(ch.Capture, 1);  // the channel keeps the value it was asked for
  EXPECT_EQ(talcore::SetStreamMode(state, 3), 1);
}

}  // namespace
