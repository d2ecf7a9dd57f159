// Who may hold the camera: one host at a time, bulk connections only with the holder's
// token, only the camera's own user, and the next host once the holder leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;
using vcamtest::VcamClient;

TEST(Access, OneHostAtATime) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  Host first;
  ASSERT_TRUE(first.Open(vcam.SocketPath()));
  EXPECT_TRUE(vcam.State()["hostHeld"]);

  VcamClient second;
  ASSERT_TRUE(second.Connect(vcam.SocketPath()));
  EXPECT_EQ(second.Hello(0, 0), 5);

  VcamClient intruder;
  ASSERT_TRUE(intruder.Connect(vcam.SocketPath()));
  EXPECT_EQ(intruder.Hello(1, first.token + 1), 5) << "bulk with a wrong token";

  first.control.Close();
  ASSERT_TRUE(first.bulk.Readable(5000)) << "the holder's bulk connection is closed";
  EXPECT_FALSE(first.bulk.Receive().received);

  VcamClient stale;
  ASSERT_TRUE(stale.Connect(vcam.SocketPath()));
  EXPECT_EQ(stale.Hello(1, first.token), 5) << "the old token died with its holder";

  Host next;
  ASSERT_TRUE(next.Open(vcam.SocketPath()));
  EXPECT_TRUE(next.control.ReadRegister(8).has_value());
}

TEST(Access, HelloThatIsNotThisProtocolIsRefused) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  VcamClient wrongVersion;
  ASSERT_TRUE(wrongVersion.Connect(vcam.SocketPath()));
  EXPECT_EQ(wrongVersion.Hello(0, 0, nullptr, 0x4356524F, 2), 1);
  VcamClient wrongMagic;
  ASSERT_TRUE(wrongMagic.Connect(vcam.SocketPath()));
  EXPECT_EQ(wrongMagic.Hello(0, 0, nullptr, 0x12345678), 0xFF) << "dropped without a reply";
  Host host;
  EXPECT_TRUE(host.Open(vcam.SocketPath())) << "neither attempt held the camera";
}

TEST(Access, DirectoryAndSocketArePrivate) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  namespace fs = std::filesystem;
  const fs::path socket = vcam.SocketPath();
  EXPECT_EQ(socket.parent_path().filename(), "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6");
  EXPECT_EQ(fs::status(socket.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(socket).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_socket(socket));
}

// With the permissions opened up, another user reaches the socket; the camera still refuses
// it by its peer credentials. Needs root to become that other user.
TEST(Access, OtherUserIsRefusedByPeerCredentials) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  DeviceDir dir;
  VcamProcess vcam(dir);
  const std::filesystem::path socket = vcam.SocketPath();
  chmod(dir.Path().c_str(), 0755);
  chmod(socket.parent_path().c_str(), 0755);
  chmod(socket.c_str(), 0666);
  const pid_t child = fork();
  if (child == 0) {
    if (setuid(65534) != 0) _exit(10);
    VcamClient client;
    if (!client.Connect(socket)) _exit(11);
    _exit(client.Hello(0, 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  Host owner;
  EXPECT_TRUE(owner.Open(vcam.SocketPath()));
}

}  // namespace
