// The device folder's place and the library's rules for trusting it, with their reasons.
#include "setup/device_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace capture {

namespace {

// The folder of the cameras' sockets inside the device folder, named after the camera's
// device-interface identifier.
constexpr char kInterfaceFolder[] = "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6";

// Why `path` is not a folder only this user can change; empty when it is, or is not there.
std::string FolderProblem(const std::string& path) {
  const uid_t me = ::geteuid();
  struct stat link {};
  struct stat folder {};
  if (::lstat(path.c_str(), &link) != 0) return {};
  const std::string uids = " (uid " + std::to_string(me) + ")";
  if (S_ISLNK(link.st_mode) && link.st_uid != me)
    return "it is a symbolic link of uid " + std::to_string(link.st_uid) + ", not of this user" +
           uids;
  if (::stat(path.c_str(), &folder) != 0) return {};
  if (!S_ISDIR(folder.st_mode)) return "it is not a folder";
  if (folder.st_uid != me)
    return "it belongs to uid " + std::to_string(folder.st_uid) + ", not to this user" + uids;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    return std::string("group or others may write to it (mode ") + mode + ")";
  }
  return {};
}

}  // namespace

std::string DeviceFolder() {
  if (const char* dir = std::getenv("TALCORE_DEVICE_DIR"); dir && *dir) return dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/talcore";
  return "/tmp/talcore-" + std::to_string(::getuid());
}

std::string DeviceFolderRefusal() {
  const std::string device = DeviceFolder();
  if (const std::string problem = FolderProblem(device); !problem.empty())
    return "the device folder " + device + " is refused: " + problem;
  const std::string interface = device + "/" + kInterfaceFolder;
  if (const std::string problem = FolderProblem(interface); !problem.empty())
    return "the interface folder " + interface + " is refused: " + problem;
  return {};
}

}  // namespace capture
