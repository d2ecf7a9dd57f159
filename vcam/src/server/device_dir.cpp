// Path rules shared by the camera and its operator client.
#include "server/device_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vcam::server {

// Builds socket paths from a device directory and a camera name, and creates and checks the
// folders they lie in. Server::Start runs MakePrivateDirs and then CheckPrivateFolder on each
// folder before listening, because creation accepts an existing folder whatever its owner or mode.
// The path builders join their parts unchecked, so names go through ValidCameraName first.
std::string DefaultDeviceDir() {
  if (const char* dir = std::getenv("TALCORE_DEVICE_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    return std::string(runtime) + "/talcore";
  }
  return "/tmp/talcore-" + std::to_string(getuid());
}

std::string DeviceSocketPath(const std::string& dir, const std::string& name) {
  return dir + "/" + kInterfaceId + "/" + name;
}

std::string CtlSocketPath(const std::string& dir, const std::string& name) {
  return dir + "/ctl/" + name;
}

// A slash, "." or ".." would make the joined path point at something other than an entry of the
// socket folder.
bool ValidCameraName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.size() <= 64;
}

bool MakePrivateDirs(const std::string& path, std::string* error) {
  // Starting at 1 skips the leading slash, which would give an empty prefix. "/run/a/b" creates
  // "/run", "/run/a" and, once no slash is left, the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create " + prefix + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  // EEXIST is also what mkdir reports for a plain file, so the final path still has to be shown to
  // be a directory.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = path + " is not a directory";
    return false;
  }
  return true;
}

bool CheckPrivateFolder(const std::string& path, std::string* error) {
  const uid_t me = geteuid();
  struct stat link {};
  struct stat folder {};
  // lstat describes a link itself and stat the folder it leads to; the ownership checks below need
  // both.
  if (lstat(path.c_str(), &link) != 0 || stat(path.c_str(), &folder) != 0) {
    *error = "cannot check " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string refusing = "refusing the folder " + path + ": ";
  if (S_ISLNK(link.st_mode) && link.st_uid != me) {
    *error = refusing + "it is a symbolic link of uid " + std::to_string(link.st_uid) +
             ", not of this user (uid " + std::to_string(me) + ")";
    return false;
  }
  if (!S_ISDIR(folder.st_mode)) {
    *error = path + " is not a directory";
    return false;
  }
  if (folder.st_uid != me) {
    *error = refusing + "it belongs to uid " + std::to_string(folder.st_uid) +
             ", not to this user (uid " + std::to_string(me) + ")";
    return false;
  }
  // Reading by others is allowed: mode 0755 passes, 0775 is refused.
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    *error = refusing + "group or others may write to it (mode " + mode + ")";
    return false;
  }
  return true;
}

}  // namespace vcam::server
