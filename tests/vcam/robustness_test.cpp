// Hostile or broken hosts: malformed framing drops only that connection, refused requests
// stall without harm, and a host that disappears mid-frame leaves the camera serving.
#include <gtest/gtest.h>

#include <vector>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;
using vcamtest::VcamClient;
using vcamtest::Window;

// Sends broken framing, refused requests and an abandoned bulk read to a camera over its socket,
// then checks that it still answers. googletest builds the fixture anew for each test, so no test
// inherits another's camera, while the cases inside one test hit the same camera in turn. Raw
// bytes go through a bare client, well-formed requests through a full host. Reading register 16 as
// 0x0102 is the proof of life throughout.
class RobustnessTest : public ::testing::Test {
 protected:
  // The camera still answers a fresh host.
  void ExpectServing() {
    Host host;
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next step.
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    EXPECT_EQ(host.control.ReadRegister(16), 0x0102);
  }
  DeviceDir dir;
  // Declared after dir because it is built from it; members are destroyed in reverse, so dir
  // outlives the camera.
  VcamProcess vcam{dir};
};

TEST_F(RobustnessTest, MalformedMessagesDropTheConnection) {
  // Each message starts with a little-endian body length that counts the type byte: {0x41, 0, 0,
  // 1} is 0x01000041, one byte past 16 MiB + 64. The missing OUT stage announces 0x0100 = 256 data
  // bytes and brings none.
  struct Case {
    const char* what;
    bool helloFirst;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty body", false, {0, 0, 0, 0}},
      {"body over 16 MiB + 64", false, {0x41, 0, 0, 1, 0x02}},
      {"request before HELLO", false, {9, 0, 0, 0, 0x02, 0xC0, 0x61, 0, 0, 8, 0, 2, 0}},
      {"short HELLO", false, {3, 0, 0, 0, 0x01, 0x4F, 0x52}},
      {"unknown type", true, {1, 0, 0, 0, 0x7F}},
      {"CONTROL shorter than a setup packet", true, {5, 0, 0, 0, 0x02, 0x40, 0x60, 0, 0}},
      {"OUT data stage missing", true, {9, 0, 0, 0, 0x02, 0x40, 0x60, 0, 0, 13, 0, 0, 1}},
      {"IN request with data", true, {10, 0, 0, 0, 0x02, 0xC0, 0x61, 0, 0, 8, 0, 2, 0, 0xAA}},
      {"READ on the control connection", true, {6, 0, 0, 0, 0x04, 0x81, 0, 16, 0, 0}},
      {"second HELLO", true, {12, 0, 0, 0, 0x01, 0x4F, 0x52, 0x56, 0x43, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VcamClient client;
    ASSERT_TRUE(client.Connect(vcam.SocketPath()));
    if (c.helloFirst) {
      ASSERT_EQ(client.Hello(0, 0), 0);
    }
    ASSERT_TRUE(client.SendBytes(c.bytes));
    EXPECT_FALSE(client.Receive().received);
    client.Close();
    ExpectServing();
  }
}

TEST_F(RobustnessTest, RefusedRequestsStallAndTheConnectionLivesOn) {
  Host host;
  ASSERT_TRUE(host.Open(vcam.SocketPath()));
  EXPECT_EQ(host.control.Control(0xC0, 0x61, 0, 200, 2).result, 1) << "unknown register";
  EXPECT_EQ(host.control.Control(0xC0, 0x61, 0, 65, 0xFFFF).result, 1) << "nothing selected";
  EXPECT_EQ(host.control.Ioctl(0x22E000, 0xFFFFFFFF, {0, 0, 0x61, 0, 0, 0, 65, 0}).result, 1)
      << "read longer than a control transfer";
  EXPECT_EQ(host.control.Ioctl(0x12345, 4, {}).result, 1);
  // Read over the same host, so a connection dropped by one of the stalls would show here.
  EXPECT_EQ(host.control.ReadRegister(16), 0x0102);
}

TEST_F(RobustnessTest, HostVanishingMidFrameLeavesTheCameraServing) {
  {
    Host host;
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    ASSERT_TRUE(host.Program(Window{2560, 1920, 2560, 1920}));
    ASSERT_TRUE(host.control.WriteRegister(6, 1));
    ASSERT_TRUE(host.bulk.SendRead(0xFFFFFFFF));  // more than any frame
    // Waits until frame data has begun to arrive; closing earlier would not test a break in
    // mid-frame.
    ASSERT_TRUE(host.bulk.Readable(10000));
    // Leave with most of a 9.8 MB frame unread.
  }
  ExpectServing();
  Host host;
  ASSERT_TRUE(host.Open(vcam.SocketPath()));
  ASSERT_TRUE(host.Program(Window{640, 480, 640, 480}));
  // The read asks for 4 GiB less one byte, yet exactly 614,400 bytes must come back.
  EXPECT_EQ(host.Still(0xFFFFFFFF).size(), 640u * 480 * 2) << "one frame, whatever was asked";
}

}  // namespace
