// Who may hold the camera: one host at a time, bulk connections only with the holder's
// token, only the camera's own user, and the next host once the holder leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

// A host that hangs up has let the camera go, even before the camera's own thread for that
// host has seen the end: the next host, right behind it, is not turned away. (A kernel lets an
// interface go within the release; the test bridge that plays USB relies on this.)
TEST(Access, TheNextHostRightAfterAHangUpIsAdmitted) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  for (int i = 0; i < 300; ++i) {
    Host host;
    ASSERT_TRUE(host.Open(vcam.SocketPath())) << "host " << i;
    host.bulk.Close();
    host.control.Close();
  }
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
  ASSERT_EQ(rmdir(dir.Path().c_str()), 0);  // the camera makes its device folder itself
  VcamProcess vcam(dir);
  namespace fs = std::filesystem;
  const fs::path socket = vcam.SocketPath();
  EXPECT_EQ(socket.parent_path().filename(), "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6");
  EXPECT_EQ(fs::status(dir.Path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(socket.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(socket).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_socket(socket));
}

// How orvanta-vcam ends when started with `arguments`, and what it printed; a camera that
// starts instead is stopped after 5 s (status 124).
struct CameraRun {
  int status;
  std::string output;
};
CameraRun RunCamera(const std::string& arguments) {
  const std::string command =
      "timeout 5 " + std::string(ORVANTA_VCAM_BINARY) + " " + arguments + " 2>&1";
  FILE* camera = popen(command.c_str(), "r");
  if (!camera) return {-1, ""};
  std::string output;
  char line[512];
  while (fgets(line, sizeof line, camera)) output += line;
  const int status = pclose(camera);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A device folder, interface folder or operator folder that another user owns, or that group
// or others may write to, could hold anyone's sockets: the camera refuses to start there, and
// says why.
TEST(Access, RefusesFoldersOthersCouldChange) {
  constexpr uid_t kNobody = 65534;
  const struct Case {
    const char* name;
    const char* folder;  // under the device folder; "" for the device folder itself
    mode_t mode;
    uid_t owner;  // 0: ours
    const char* reason;
  } cases[] = {
      {"device folder writable by all", "", 0777, 0, "group or others may write to it (mode 0777)"},
      {"device folder writable by its group", "", 0770, 0,
       "group or others may write to it (mode 0770)"},
      {"interface folder writable by others", "/82be3ec9-05e3-4c7a-88fe-b81814a0f5c6", 0702, 0,
       "group or others may write to it (mode 0702)"},
      {"operator folder writable by all", "/ctl", 01777, 0,
       "group or others may write to it (mode 1777)"},
      {"device folder of another user", "", 0700, kNobody,
       "it belongs to uid 65534, not to this user"},
      {"interface folder of another user", "/82be3ec9-05e3-4c7a-88fe-b81814a0f5c6", 0700, kNobody,
       "it belongs to uid 65534, not to this user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && geteuid() != 0) continue;  // giving a folder away needs root
    DeviceDir dir;
    const std::string folder = dir.Path() + c.folder;
    if (*c.folder) {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
    }
    const CameraRun run = RunCamera("--dir " + dir.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("refusing the folder " + folder + ": " + c.reason), std::string::npos)
        << run.output;
    EXPECT_FALSE(
        std::filesystem::exists(dir.Path() + "/82be3ec9-05e3-4c7a-88fe-b81814a0f5c6/vcam0"));
  }
}

// The operator client will not talk through a socket in such a folder either.
TEST(Access, OperatorClientRefusesAFolderOthersCouldChange) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const CameraRun run = RunCamera("ctl --dir " + dir.Path() + " state");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("refusing the folder " + dir.Path()), std::string::npos) << run.output;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0700), 0);
  EXPECT_TRUE(vcam.State().contains("hostHeld"));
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
