// Unplugging: a signal or `ctl unplug` fails the host's pending and later calls, removes the
// socket and exits 0; a camera killed outright leaves a socket that the next camera of that
// name replaces; a live camera's name cannot be taken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;

TEST(Unplug, SignalsAndCtlFailPendingAndLaterRequests) {
  struct Case {
    const char* how;
    int signal;  // 0: ctl unplug
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"ctl unplug", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    DeviceDir dir;
    VcamProcess vcam(dir);
    Host host;
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    ASSERT_TRUE(host.bulk.SendRead(1000));  // waits: the stream is stopped
    ASSERT_FALSE(host.bulk.Readable(100));
    if (c.signal != 0) {
      vcam.Kill(c.signal);
    } else {
      EXPECT_EQ(vcam.Ctl("unplug"), "ok\n");
      while (vcam.Running()) usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(vcam.WaitStatus()));
    EXPECT_EQ(WEXITSTATUS(vcam.WaitStatus()), 0);
    EXPECT_FALSE(host.bulk.Receive().received) << "the pending read fails";
    EXPECT_FALSE(host.control.ReadRegister(8).has_value()) << "later requests fail";
    EXPECT_FALSE(std::filesystem::exists(vcam.SocketPath()));
  }
}

TEST(Unplug, KilledCameraSocketIsReplacedByTheNextOfThatName) {
  DeviceDir dir;
  std::string path;
  {
    VcamProcess killed(dir);
    path = killed.SocketPath();
    killed.Kill(SIGKILL);
    EXPECT_TRUE(std::filesystem::exists(path)) << "nobody removed it";
    vcamtest::VcamClient client;
    EXPECT_FALSE(client.Connect(path)) << "a dead socket refuses";
  }
  VcamProcess next(dir);
  EXPECT_EQ(next.SocketPath(), path);
  Host host;
  ASSERT_TRUE(host.Open(next.SocketPath()));
  EXPECT_TRUE(host.control.ReadRegister(16).has_value());
}

TEST(Unplug, LiveCameraNameCannotBeTaken) {
  DeviceDir dir;
  VcamProcess first(dir);
  const std::string command =
      std::string(ORVANTA_VCAM_BINARY) + " --dir " + dir.Path() + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  Host host;
  EXPECT_TRUE(host.Open(first.SocketPath())) << "the first camera still serves";
}

}  // namespace
