// The device folder's location and the ownership rules for it and its interface folder.
#include "platform/device_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace talcore::platform {

namespace {

// The folder that holds `path`.
std::string Parent(const std::string& path) {
  // A bare name lies in the current folder, and a name right under the root keeps its slash: "a"
  // gives ".", "/a" gives "/", "/run/x/s" gives "/run/x".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string DeviceDirectory() {
  // A variable that is set but empty counts as unset, here and below.
  if (const char* dir = std::getenv("TALCORE_DEVICE_DIR"); dir && *dir) return dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    return std::string(runtime) + "/talcore";
  }
  return "/tmp/talcore-" + std::to_string(::getuid());
}

bool IsPrivateFolder(const std::string& path) {
  const uid_t me = ::geteuid();
  // lstat looks at the path itself and stat below follows a link, so both the link's owner and the
  // target's get checked.
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return false;
  if (S_ISLNK(link.st_mode) && link.st_uid != me) return false;
  struct stat folder {};
  // Mode 0755 passes, 0775 fails on the group's write bit.
  return ::stat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == me &&
         (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool InPrivateFolders(const std::string& socketPath) {
  const std::string interfaceFolder = Parent(socketPath);
  return IsPrivateFolder(interfaceFolder) && IsPrivateFolder(Parent(interfaceFolder));
}

}  // namespace talcore::platform
