// Where the library looks for virtual cameras and what it opens there: only device folders
// that nobody else can change, and every listed camera in turn until one opens. Sockets are a
// virtual-camera matter, so over USB these tests have nothing to look at.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api_calls.h"
#include "talcore.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::ReadWide;
using testsupport::VcamProcess;

constexpr char kInterfaceFolder[] = "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6";
constexpr uid_t kNobody = 65534;

// A listening socket that nobody serves: whoever connects to it stays in its queue, which
// shows whether anyone tried.
class ListeningSocket {
 public:
  explicit ListeningSocket(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0) {
      ADD_FAILURE() << "cannot listen at " << path_;
    }
  }
  ~ListeningSocket() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool Approached() const {
    pollfd waiting{fd_, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

class FindingCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::CamerasPresentedElsewhere()) {
      GTEST_SKIP() << "device folders hold the sockets of virtual cameras; USB has none";
    }
  }
  void TearDown() override { OcClose(); }

  std::string InterfaceFolder() const { return dir_.Path() + "/" + kInterfaceFolder; }

  // A camera run by another user, its socket in our interface folder under `name`. Neither
  // side would share a folder with another user, so it registers in a folder of that user's,
  // and root moves its socket over.
  std::unique_ptr<VcamProcess> AnotherUsersCamera(const std::string& name) {
    if (chown(othersDir_.Path().c_str(), kNobody, kNobody) != 0) {
      ADD_FAILURE() << "cannot give " << othersDir_.Path() << " away";
      return nullptr;
    }
    auto camera =
        std::make_unique<VcamProcess>(othersDir_, std::vector<std::string>{}, "vcam0",
                                      std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534",
                                                               "--regid=65534", "--clear-groups"});
    mkdir(InterfaceFolder().c_str(), 0700);
    const std::string moved = InterfaceFolder() + "/" + name;
    EXPECT_EQ(rename(camera->SocketPath().c_str(), moved.c_str()), 0) << moved;
    return camera;
  }

  DeviceDir othersDir_{DeviceDir::kHidden};
  DeviceDir dir_;  // the folder the library looks in
};

// A camera run by another user: its socket is listed, but it refuses us. That is the case
// the library reports as access denied, not as no camera.
TEST_F(FindingCameras, AnotherUsersCameraIsAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the camera as another user";
  const auto camera = AnotherUsersCamera("vcam0");
  ASSERT_TRUE(camera);
  EXPECT_EQ(OcOpen(), OC_ERR_ACCESS);
  uint16_t v = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &v, 2, nullptr), OC_ERROR);
}

// A device folder or interface folder that someone else owns, or that group or others may
// write to, could hold anyone's sockets: no camera is found there (16), and nothing in it is
// connected to. Made private again, the same folder is searched again.
TEST_F(FindingCameras, NoCameraInAFolderOthersCouldChange) {
  VcamProcess camera(dir_);
  const struct Case {
    const char* name;
    bool interfaceFolder;  // else the device folder
    mode_t mode;
    uid_t owner;  // 0: ours
  } cases[] = {
      {"device folder writable by all", false, 0777, 0},
      {"device folder writable by its group", false, 0770, 0},
      {"interface folder writable by all", true, 0777, 0},
      {"interface folder writable by others", true, 0702, 0},
      {"device folder of another user", false, 0700, kNobody},
      {"interface folder of another user", true, 0700, kNobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && geteuid() != 0) continue;  // giving a folder away needs root
    const std::string folder = c.interfaceFolder ? InterfaceFolder() : dir_.Path();
    {
      ListeningSocket witness(InterfaceFolder() + "/aaa");
      ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
      if (c.owner != 0) {
        ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
      }
      EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);
      EXPECT_FALSE(witness.Approached());
      ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    }
    EXPECT_EQ(OcOpen(), OC_SUCCESS);
    OcClose();
  }
}

// Entries listed before a camera that cannot be opened (one that does not answer, another
// user's) hide nothing after them.
TEST_F(FindingCameras, EntriesThatDoNotOpenHideNoCameraAfterThem) {
  VcamProcess ours(dir_, {"--serial", "OURS"}, "vcam0");
  {
    VcamProcess frozen(dir_, {}, "aaa");
    frozen.Freeze();
    EXPECT_EQ(OcOpen(), OC_SUCCESS);
    EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"OURS");
    EXPECT_EQ(OcClose(), OC_SUCCESS);
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a camera as another user";
  const auto theirs = AnotherUsersCamera("aaa");
  ASSERT_TRUE(theirs);
  EXPECT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"OURS");
}

}  // namespace
