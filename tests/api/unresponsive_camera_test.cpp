// Cameras that stop answering, answer a byte at a time, or vanish, through the exports: every
// wait ends, the close always returns, and a camera that answers again can be opened again.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "talcore.h"
#include "vcam_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

// Far above the 5 s a control exchange is given, far below forever.
constexpr auto kHangBound = std::chrono::seconds(20);
// Above the 5 s one exchange is given, below what a byte every 2 s takes for any reply.
constexpr auto kExchangeBound = std::chrono::seconds(8);
constexpr char kInterfaceFolder[] = "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6";

// Runs `call` on a thread of its own (the only one calling the library meanwhile) and returns
// its result. A call still running after kExchangeBound fails the test and is then let finish
// by `release`, so a wait without bound shows as a failure rather than a hung suite.
int32_t WithinExchangeBound(const std::function<int32_t()>& call,
                            const std::function<void()>& release) {
  auto running = std::async(std::launch::async, call);
  if (running.wait_for(kExchangeBound) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting after " << kExchangeBound.count() << " s";
    release();
  }
  return running.get();
}

class UnresponsiveCamera : public ::testing::Test {
 protected:
  void TearDown() override { OcClose(); }

  // Opens the camera and streams 320 x 240 gray pictures until one has arrived.
  void StartGrayStream() {
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, 4, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_RGB8, 2), OC_SUCCESS);
    ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_SUCCESS);
    ASSERT_EQ(OcGetImage(picture_.data(), picture_.size(), &bytes_), OC_SUCCESS);
  }

  // A thawed camera lets go of the connection we dropped only when it gets to it: until then
  // it refuses a new host (17), as a caller that retries sees.
  static int32_t OpenOnceItAnswers() {
    int32_t status = OcOpen();
    for (int attempt = 0; attempt < 50 && status == OC_ERR_ACCESS; ++attempt) {
      usleep(100000);
      status = OcOpen();
    }
    return status;
  }

  DeviceDir dir_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(320 * 240);
  uint32_t bytes_ = 0;
};

TEST_F(UnresponsiveCamera, FrozenCameraFailsControlsAndStillCloses) {
  VcamProcess camera(dir_, {"--link-rate", "unlimited"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  camera.Freeze();

  auto start = Clock::now();
  uint16_t distance = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &distance, 2, nullptr), OC_ERROR);
  EXPECT_LT(Clock::now() - start, kHangBound);
  // The device counts as lost: later requests fail at once.
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &distance, 2, nullptr), OC_ERROR);

  start = Clock::now();
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_LT(Clock::now() - start, kHangBound);

  camera.Thaw();
  ASSERT_EQ(OpenOnceItAnswers(), OC_SUCCESS);
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_NOMINAL_DISTANCE, &distance, 2, nullptr), OC_SUCCESS);
  EXPECT_EQ(distance, 300);
}

TEST_F(UnresponsiveCamera, FrozenCameraMidStreamEndsTheWaitAndTheClose) {
  VcamProcess camera(dir_, {"--link-rate", "unlimited"});
  ASSERT_NO_FATAL_FAILURE(StartGrayStream());

  camera.Freeze();
  const auto start = Clock::now();
  // Frames already in the ring may still come; then the wait for a new one ends.
  int32_t status = OC_SUCCESS;
  for (int i = 0; i < 5 && status == OC_SUCCESS; ++i) {
    status = OcGetImage(picture_.data(), picture_.size(), &bytes_);
  }
  EXPECT_EQ(status, OC_ERROR);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_LT(Clock::now() - start, kHangBound * 2);

  camera.Thaw();
  EXPECT_EQ(OpenOnceItAnswers(), OC_SUCCESS);
}

TEST_F(UnresponsiveCamera, UnpluggedStreamFailsAndCloses) {
  VcamProcess camera(dir_, {"--link-rate", "unlimited"});
  ASSERT_NO_FATAL_FAILURE(StartGrayStream());

  camera.Ctl("unplug");
  int32_t status = OC_SUCCESS;
  for (int i = 0; i < 5 && status == OC_SUCCESS; ++i) {
    status = OcGetImage(picture_.data(), picture_.size(), &bytes_);
  }
  EXPECT_EQ(status, OC_ERROR);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);
}

// A link that delivers a byte every 2 s: each byte comes well within the time one exchange is
// given, the whole reply long after. Every exchange (the greeting, a control transfer, a frame
// read) ends at its deadline, the camera then counts as lost, and the close still returns.
TEST_F(UnresponsiveCamera, SlowLinkEndsEachExchangeAtItsDeadline) {
  std::vector<uint8_t> still(320 * 240);
  uint32_t bytes = 0;
  const struct Case {
    const char* name;
    std::function<void()> before;  // with the link still fast
    std::function<int32_t()> call;
    bool overUsb;  // over USB nothing is greeted: claiming the interface is the kernel's own
  } cases[] = {
      {"greeting", [] {}, [] { return OcOpen(); }, false},
      {"control transfer", [] { ASSERT_EQ(OcOpen(), OC_SUCCESS); },
       [] {
         uint16_t distance = 0;
         return OcGetControlValue(OC_CONTROL_DISTANCE, &distance, 2, nullptr);
       },
       true},
      {"frame",
       [&] {
         ASSERT_EQ(OcOpen(), OC_SUCCESS);
         ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, 4, 2), OC_SUCCESS);
         ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_RGB8, 2), OC_SUCCESS);
         ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 2, 2), OC_SUCCESS);
         // The first still opens the frame connection, so the next one is a read alone.
         ASSERT_EQ(OcGetImage(still.data(), still.size(), &bytes), OC_SUCCESS);
       },
       [&] { return OcGetImage(still.data(), still.size(), &bytes); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.overUsb && testsupport::CamerasPresentedElsewhere()) continue;
    VcamProcess camera(dir_);
    ASSERT_NO_FATAL_FAILURE(c.before());
    camera.Ctl("fault slow on");
    const auto fast = [&] { camera.Ctl("fault slow off"); };
    EXPECT_EQ(WithinExchangeBound(c.call, fast), OC_ERROR);
    EXPECT_EQ(WithinExchangeBound(OcClose, fast), OC_SUCCESS);
    camera.Ctl("fault slow off");
    EXPECT_EQ(OpenOnceItAnswers(), OC_SUCCESS);
    OcClose();
  }
}

// A program that is no camera listens in the camera's place: it greets a host, refuses its
// first request, and once the host lets go it goes on sending a byte every 300 ms for 15 s.
// The host's release of it must end on time all the same.
class ChattyPeer {
 public:
  explicit ChattyPeer(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_, 4) != 0) {
      ADD_FAILURE() << "cannot listen at " << path;
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~ChattyPeer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }

 private:
  // Waits up to `ms` for `events` on fd, giving up when the peer is told to stop.
  bool Ready(int fd, short events, int ms) {
    for (; ms > 0 && !stop_; ms -= 50) {
      pollfd waiting{fd, events, 0};
      if (poll(&waiting, 1, 50) > 0) return true;
    }
    return false;
  }
  // Reads one framed message; false when the host closed or went quiet.
  bool ReadMessage(int fd) {
    uint8_t prefix[4];
    for (size_t got = 0; got < sizeof prefix;) {
      if (!Ready(fd, POLLIN, 10000)) return false;
      const ssize_t n = recv(fd, prefix + got, sizeof prefix - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    uint32_t left =
        prefix[0] | prefix[1] << 8 | prefix[2] << 16 | static_cast<uint32_t>(prefix[3]) << 24;
    uint8_t body[256];
    while (left > 0) {
      if (!Ready(fd, POLLIN, 10000)) return false;
      const ssize_t n = recv(fd, body, std::min<size_t>(left, sizeof body), 0);
      if (n <= 0) return false;
      left -= static_cast<uint32_t>(n);
    }
    return true;
  }
  void Converse(int fd) {
    const uint8_t helloOk[] = {6, 0, 0, 0, 0x81, 0, 1, 0, 0, 0};
    const uint8_t stall[] = {2, 0, 0, 0, 0x82, 1};
    if (!ReadMessage(fd) || send(fd, helloOk, sizeof helloOk, MSG_NOSIGNAL) <= 0) return;
    if (!ReadMessage(fd) || send(fd, stall, sizeof stall, MSG_NOSIGNAL) <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const uint8_t chatter = 0;
    while (!stop_ && std::chrono::steady_clock::now() < until &&
           send(fd, &chatter, 1, MSG_NOSIGNAL) == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  void Serve() {
    while (!stop_) {
      if (!Ready(listen_, POLLIN, 100)) continue;
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Converse(fd);
      close(fd);
    }
  }

  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(UnresponsiveCamera, ReleasingAPeerThatKeepsTalkingEndsOnTime) {
  if (testsupport::CamerasPresentedElsewhere()) GTEST_SKIP() << "a socket peer, not a USB device";
  const std::string folder = dir_.Path() + "/" + kInterfaceFolder;
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ChattyPeer peer(folder + "/chatty");
  EXPECT_EQ(WithinExchangeBound(OcOpen, [] {}), OC_ERROR);
}

}  // namespace
