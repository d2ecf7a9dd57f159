// Why the library finds no virtual camera when the fault is the folder it looks in. The library
// lists no camera in a device folder (or its interface folder) that another user owns, that
// group or others may write to, or that another user's symbolic link leads to - whoever may
// write there could put a socket of their own in it - and says only "no camera found". This is
// the same check, made where a program can still say why.
#pragma once

#include <string>

namespace capture {

// The device folder as the library finds it: $TALCORE_DEVICE_DIR, else
// $XDG_RUNTIME_DIR/talcore, else /tmp/talcore-<uid>.
std::string DeviceFolder();

// "the device folder /tmp/talcore-1000 is refused: group or others may write to it (mode
// 0777)", or the same of its interface folder; empty when both are private or absent.
std::string DeviceFolderRefusal();

}  // namespace capture
