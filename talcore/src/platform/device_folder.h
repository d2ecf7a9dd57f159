// Where virtual cameras register, and whether that place can be trusted: a camera socket is
// only as trustworthy as the folders it lies in, since whoever may write to them may put a
// socket of their own there or take ours away.
#pragma once

#include <string>

namespace talcore::platform {

// $TALCORE_DEVICE_DIR, else $XDG_RUNTIME_DIR/talcore, else /tmp/talcore-<uid>.
std::string DeviceDirectory();

// True when `path` is a folder that only this user can change: it belongs to this user and
// neither group nor others may write to it. A symbolic link may lead to it only if the link
// is this user's too, so that nobody else can point it elsewhere later.
bool IsPrivateFolder(const std::string& path);

// True when the socket at `socketPath` lies in a private folder (its interface folder) that
// lies in a private folder (the device folder).
bool InPrivateFolders(const std::string& socketPath);

}  // namespace talcore::platform
