// Where cameras register: the device directory, its interface folder of device sockets, and
// the folder of operator sockets next to it.
#pragma once

#include <string>

namespace vcam::server {

inline constexpr char kInterfaceId[] = "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6";

// $TALCORE_DEVICE_DIR, else $XDG_RUNTIME_DIR/talcore, else /tmp/talcore-<uid>.
std::string DefaultDeviceDir();

std::string DeviceSocketPath(const std::string& dir, const std::string& name);
// Kept out of the interface folder so that hosts listing cameras never see it.
std::string CtlSocketPath(const std::string& dir, const std::string& name);

// A camera name is one path component.
bool ValidCameraName(const std::string& name);

// Creates `path` and its missing parents; folders this creates get mode 0700.
bool MakePrivateDirs(const std::string& path, std::string* error);

// True when `path` is a folder only this user can change: theirs, not writable by group or
// others, and not reached through another user's symbolic link. Otherwise false with the
// reason: whoever may write to a folder of sockets can put a camera of their own there or
// take ours away.
bool CheckPrivateFolder(const std::string& path, std::string* error);

}  // namespace vcam::server
