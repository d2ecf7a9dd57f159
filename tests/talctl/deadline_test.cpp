// A camera that stops answering in the middle of a command: talctl gives up within the one
// exchange that found it silent (the library's 5 s) and a second at most to close it, never a
// second exchange's 5 s more.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "talctl_run.h"
#include "vcam_process.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Deadline, AFrozenCameraEndsTheStreamWithinOneExchange) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera{dir, {"--scenario", "static"}};
  talctltest::Run run;
  std::thread stream([&run] { run = talctltest::Talctl({"stream", "--seconds", "60"}); });
  while (camera.State()["framesSent"].get<int>() < 3 && camera.Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  camera.Freeze();
  const Clock::time_point frozen = Clock::now();
  stream.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - frozen).count();
  camera.Thaw();

  EXPECT_EQ(run.status, 1);
  // The freeze lands in a frame's exchange or in one of the report's reads, whichever is on
  // the wire at that moment.
  const std::vector<std::string> lines = talctltest::Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_TRUE(
      lines[0] ==
          "talctl: no picture from the camera: the camera or the library failed (status 1)" ||
      lines[0] == "talctl: no report from the camera: the camera or the library failed (status 1)")
      << lines[0];
  // 5 s for the frame that never came and at most 1 s to close; two exchanges would be 10 s.
  EXPECT_LT(seconds, 8.5);
}

}  // namespace
