// The stream modes as a host's reader sees them: reads wait while the stream is stopped or
// stalled, continuous and single modes deliver, a cancelled read leaves the camera serving,
// an unlimited link reuses the rendered picture with fresh noise, and a limited link charges
// every frame its wire time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;
using vcamtest::Reply;
using vcamtest::Window;

// Runs a real camera process and talks to it over its socket, with registers on the control
// connection and frames on the bulk one. Register 6 selects the stream mode, and frame counts come
// from the camera's reported state. Splitting SendRead from Receive lets a test look at a read
// while it is still waiting.
constexpr uint32_t kFrameBytes = 320 * 240 * 2;

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    // The 320x240 window is what makes an uncompressed frame kFrameBytes long: 320 * 240 * 2 =
    // 153600.
    ASSERT_TRUE(host.Program(Window{640, 480, 320, 240, 160, 120}));
  }
  DeviceDir dir;
  // Members are destroyed in reverse order, so the host disconnects first, then the process ends,
  // and its directory goes last.
  VcamProcess vcam{dir, {"--link-rate", "unlimited"}};
  Host host;
};

TEST_F(StreamTest, ReadWaitsUntilTheStreamStarts) {
  ASSERT_TRUE(host.bulk.SendRead(kFrameBytes));
  EXPECT_FALSE(host.bulk.Readable(200)) << "stream mode 0 sends nothing";
  ASSERT_TRUE(host.control.WriteRegister(6, 1));
  const Reply reply = host.bulk.Receive();
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(reply.data.size(), kFrameBytes);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.bulk.Read(kFrameBytes).data.size(), kFrameBytes);
  // The read that waited plus the three in the loop.
  EXPECT_EQ(vcam.State()["framesSent"], 4);
}

TEST_F(StreamTest, StallFaultHoldsFramesBackUntilCleared) {
  ASSERT_TRUE(host.control.WriteRegister(6, 1));
  vcam.Ctl("fault stall on");
  ASSERT_TRUE(host.bulk.SendRead(kFrameBytes));
  EXPECT_FALSE(host.bulk.Readable(200));
  EXPECT_TRUE(host.control.ReadRegister(60).has_value()) << "control requests still answered";
  vcam.Ctl("fault stall off");
  EXPECT_EQ(host.bulk.Receive().data.size(), kFrameBytes);
}

TEST_F(StreamTest, CancelledReadLeavesTheCameraServingTheHolder) {
  ASSERT_TRUE(host.bulk.SendRead(kFrameBytes));
  ASSERT_FALSE(host.bulk.Readable(100));
  host.bulk.Shutdown();
  host.bulk.Close();
  vcamtest::VcamClient bulk;
  ASSERT_TRUE(bulk.Connect(vcam.SocketPath()));
  // The new connection presents the token of the host that still holds the control connection,
  // which lets it take over the bulk role.
  ASSERT_EQ(bulk.Hello(1, host.token), 0);
  ASSERT_TRUE(host.control.WriteRegister(6, 2));
  EXPECT_EQ(bulk.Read(kFrameBytes).data.size(), kFrameBytes);
  EXPECT_EQ(vcam.State()["framesSent"], 1) << "the cancelled read took no frame";
}

TEST_F(StreamTest, BadEndpointOrEmptyReadStalls) {
  ASSERT_TRUE(host.control.WriteRegister(6, 1));
  EXPECT_EQ(host.bulk.Read(kFrameBytes, 0x82).result, 1);
  EXPECT_EQ(host.bulk.Read(0).result, 1);
  // A good read after two stalled ones shows that a stall does not stick.
  EXPECT_EQ(host.bulk.Read(kFrameBytes).result, 0);
}

TEST_F(StreamTest, CameraTimeAdvancesAndReusedFramesStillChange) {
  ASSERT_TRUE(host.control.WriteRegister(1, 0));  // steady exposure: the scene does not change
  vcam.Ctl("subject spoof on");
  ASSERT_TRUE(host.control.WriteRegister(6, 1));
  const auto first = host.bulk.Read(kFrameBytes).data;
  const auto second = host.bulk.Read(kFrameBytes).data;
  ASSERT_EQ(first.size(), second.size());
  // Counts the positions whose bytes differ: not_equal_to gives 1 for each and plus adds them up.
  const auto differing = std::inner_product(first.begin(), first.end(), second.begin(), size_t{0},
                                            std::plus<>(), std::not_equal_to<>());
  EXPECT_GT(differing, 0u);
  // For 153600 bytes the limit is 1536 changed bytes.
  EXPECT_LT(differing, first.size() / 100) << "noise, not a new picture";
  EXPECT_GT(vcam.State()["cameraTime"].get<double>(), 0);
}

// The camera's contract with every host: however long the pipe sat idle before it, a frame
// arrives no sooner than its size at the link rate after it started leaving.
TEST(LinkRateTest, StillAfterAnIdlePauseTakesItsWireTime) {
  using namespace std::chrono;
  constexpr uint32_t kStillBytes = 640 * 480 * 2;
  const struct Case {
    const char* megabytesPerSecond;
    double bytesPerSecond;
  } cases[] = {{"4", 4e6}, {"16", 16e6}, {"64", 64e6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytesPerSecond);
    DeviceDir dir;
    VcamProcess vcam{dir, {"--link-rate", c.megabytesPerSecond}};
    Host host;
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    ASSERT_TRUE(host.Program(Window{640, 480, 640, 480, 0, 0}));
    const duration<double> wireTime(kStillBytes / c.bytesPerSecond);
    ASSERT_EQ(host.Still(kStillBytes).size(), kStillBytes);
    std::this_thread::sleep_for(2 * wireTime);  // the idle pause is the condition under test
    const auto start = steady_clock::now();
    ASSERT_EQ(host.Still(kStillBytes).size(), kStillBytes);
    EXPECT_GE(steady_clock::now() - start, wireTime);
  }
}

}  // namespace
