// Virtual cameras behind the platform seam. Control transfers and I/O controls travel on the
// control connection under its own lock; frames on a separate bulk connection, so a blocked
// frame read never holds up a register request.
#include "platform/vcam_provider.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/device_folder.h"
#include "platform/vcam_socket.h"

namespace talcore::platform {

namespace {

thread_local uint32_t lastError = 0;

constexpr uint8_t kStandardIn = 0x80;
constexpr uint8_t kStandardInterfaceOut = 0x01;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kSetInterface = 11;
constexpr uint8_t kConfigurationDescriptor = 2;
constexpr uint8_t kInterfaceDescriptor = 4;
constexpr uint32_t kControlHeadBytes = 8;
constexpr uint32_t kIoctlHeadBytes = 8;
constexpr uint32_t kReleaseWaitMs = 1000;

bool IsCameraSocket(const std::string& folder, const char* name) {
  if (name[0] == '.') return false;
  const std::string_view n(name);
  if (n.size() > 4 && n.substr(n.size() - 4) == ".ctl") return false;  // operator sockets
  struct stat info {};
  return ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A socket that refuses the connection was left behind by a camera that is gone. A camera
// that refuses us (another user's) is present: opening it reports access denied.
bool IsPresent(const std::string& path) {
  int fd = -1;
  switch (vcam::Connect(path, vcam::Deadline(kControlTimeoutMs), &fd)) {
    case vcam::ConnectResult::kOk:
      ::close(fd);
      return true;
    case vcam::ConnectResult::kDenied:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct VcamProvider::Connection {
  std::string path;
  uint32_t token = 0;
  std::mutex controlMutex;
  int controlFd = -1;
  // Set once the camera has let us go (the control connection broke or timed out, or the
  // camera's socket is gone): every later request and read fails as device-gone.
  std::atomic<bool> lost{false};

  std::mutex bulkMutex;  // guards bulkFd's value; never held across a blocking call
  int bulkFd = -1;
  std::atomic<bool> readsCancelled{false};

  ~Connection() {
    if (controlFd >= 0) ::close(controlFd);
    if (bulkFd >= 0) ::close(bulkFd);
  }

  // One request/reply exchange on the control connection, over within kControlTimeoutMs.
  bool Exchange(uint8_t type, const void* head, uint32_t headLength, const void* tail,
                uint32_t tailLength, void* reply, uint32_t capacity, uint32_t* replied) {
    std::lock_guard lock(controlMutex);
    if (controlFd < 0) return false;
    const vcam::Deadline deadline(kControlTimeoutMs);
    uint8_t result = 0;
    if (!vcam::SendMessage(controlFd, type, head, headLength, tail, tailLength, deadline) ||
        !vcam::ReceiveReply(controlFd, type | vcam::kReplyBit, &result, reply, capacity, replied,
                            deadline)) {
      // The camera is gone, out of step or frozen past the timeout: a late reply could only
      // be mistaken for the next one's, so every later request fails too.
      ::close(controlFd);
      controlFd = -1;
      lost = true;
      return false;
    }
    return result == vcam::kResultOk;
  }

  // The bulk connection, made on first use (connected and greeted within
  // kControlTimeoutMs); 0, or the error number of the failure.
  uint32_t BulkFd(int* fd) {
    {
      std::lock_guard lock(bulkMutex);
      if (bulkFd >= 0) {
        *fd = bulkFd;
        return 0;
      }
    }
    const vcam::Deadline deadline(kControlTimeoutMs);
    int s = -1;
    switch (vcam::Connect(path, deadline, &s)) {
      case vcam::ConnectResult::kOk:
        break;
      case vcam::ConnectResult::kFailed:
        return kErrorGenFailure;
      default:  // the socket is gone, or nobody of ours accepts on it
        lost = true;
        return kErrorDeviceNotConnected;
    }
    uint8_t result = 0;
    uint32_t unused = 0;
    if (!vcam::Hello(s, vcam::kRoleBulk, token, &result, &unused, deadline)) {
      ::close(s);
      return kErrorGenFailure;
    }
    if (result != vcam::kResultOk) {
      // Our token is no longer the holder's: the camera has let us go.
      ::close(s);
      lost = true;
      return kErrorDeviceNotConnected;
    }
    std::lock_guard lock(bulkMutex);
    // Checked under the lock that Cancel takes after setting the flag: either Cancel sees this
    // connection and shuts it down, or this sees the flag.
    if (readsCancelled.load()) {
      ::close(s);
      return kErrorOperationAborted;
    }
    bulkFd = s;
    *fd = s;
    return 0;
  }

  void DropBulk() {
    std::lock_guard lock(bulkMutex);
    if (bulkFd >= 0) ::close(bulkFd);
    bulkFd = -1;
  }

  // One frame, the whole of it within timeoutMs (0: no limit); 0, or the error number of the
  // failure.
  uint32_t Read(uint8_t endpoint, void* buffer, uint32_t length, uint32_t timeoutMs,
                uint32_t* read) {
    if (readsCancelled.load()) return kErrorOperationAborted;
    if (lost.load()) return kErrorDeviceNotConnected;
    int fd = -1;
    if (const uint32_t error = BulkFd(&fd)) return error;
    const vcam::Deadline deadline(timeoutMs);
    uint8_t head[5] = {endpoint, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    uint8_t result = 0;
    errno = 0;
    if (!vcam::SendMessage(fd, vcam::kRead, head, sizeof head, nullptr, 0, deadline) ||
        !vcam::ReceiveReply(fd, vcam::kRead | vcam::kReplyBit, &result, buffer, length, read,
                            deadline)) {
      const bool timedOut = errno == ETIMEDOUT;
      // Cancelled (shut down), timed out or lost: the frame still owed on this connection
      // must not be taken for the next one, so a fresh connection serves the next read.
      DropBulk();
      if (readsCancelled.load()) return kErrorOperationAborted;
      return timedOut ? kErrorSemTimeout : kErrorGenFailure;
    }
    return result == vcam::kResultOk ? 0 : kErrorGenFailure;
  }

  void Cancel() {
    readsCancelled.store(true);
    std::lock_guard lock(bulkMutex);
    if (bulkFd >= 0) ::shutdown(bulkFd, SHUT_RDWR);
  }

  void Resume() {
    DropBulk();
    readsCancelled.store(false);
  }

  // Lets the camera go and waits until it has: the camera answers our end of stream by
  // closing its side, after which another host may open it at once. A camera that has not
  // closed within the wait, whether silent or still sending, is left to notice the close on
  // its own.
  void Release() {
    Cancel();
    std::lock_guard lock(controlMutex);
    if (controlFd < 0) return;
    ::shutdown(controlFd, SHUT_WR);
    const vcam::Deadline deadline(kReleaseWaitMs);
    uint8_t drain[256];
    for (int left; (left = deadline.RemainingMs()) > 0;) {
      pollfd waiting{controlFd, POLLIN, 0};
      if (::poll(&waiting, 1, left) <= 0 || ::recv(controlFd, drain, sizeof drain, 0) <= 0) break;
    }
    ::close(controlFd);
    controlFd = -1;
  }
};

VcamProvider::VcamProvider() = default;
VcamProvider::~VcamProvider() = default;

bool VcamProvider::Fail(uint32_t error) {
  lastError = error;
  return false;
}

uint32_t VcamProvider::GetLastError() {
  return lastError;
}

std::shared_ptr<VcamProvider::Connection> VcamProvider::Find(Handle handle, bool usb) {
  std::lock_guard lock(mutex_);
  auto& table = usb ? usbHandles_ : devices_;
  const auto it = table.find(handle);
  if (it == table.end()) return nullptr;
  return it->second;
}

DeviceInfoSet VcamProvider::GetClassDevs(const Guid& interfaceId) {
  const std::string deviceFolder = DeviceDirectory();
  const std::string folder = deviceFolder + "/" + GuidToString(interfaceId);
  std::vector<std::string> paths;
  // Folders that others may change list no camera: what lies in them could be anyone's.
  DIR* dir = IsPrivateFolder(deviceFolder) && IsPrivateFolder(folder) ? ::opendir(folder.c_str())
                                                                      : nullptr;
  if (dir) {
    while (const dirent* entry = ::readdir(dir)) {
      if (IsCameraSocket(folder, entry->d_name)) paths.push_back(folder + "/" + entry->d_name);
    }
    ::closedir(dir);
  }
  std::sort(paths.begin(), paths.end());
  std::erase_if(paths, [](const std::string& path) { return !IsPresent(path); });

  return sets_.Add(std::move(paths));
}

bool VcamProvider::EnumDeviceInterface(DeviceInfoSet set, uint32_t index) {
  if (const uint32_t error = sets_.Path(set, index, nullptr)) return Fail(error);
  return true;
}

bool VcamProvider::GetDeviceInterfacePath(DeviceInfoSet set, uint32_t index, std::string* path) {
  if (const uint32_t error = sets_.Path(set, index, path)) return Fail(error);
  return true;
}

void VcamProvider::DestroyDeviceInfoList(DeviceInfoSet set) {
  sets_.Remove(set);
}

Handle VcamProvider::CreateFile(const std::string& path, bool /*overlapped*/) {
  auto connection = std::make_shared<Connection>();
  connection->path = path;
  // Opening is one exchange: the connect and the greeting share one deadline.
  const vcam::Deadline deadline(kControlTimeoutMs);
  switch (vcam::Connect(path, deadline, &connection->controlFd)) {
    case vcam::ConnectResult::kOk:
      break;
    case vcam::ConnectResult::kAbsent:
      Fail(kErrorFileNotFound);
      return kInvalidHandle;
    case vcam::ConnectResult::kDenied:
      Fail(kErrorAccessDenied);
      return kInvalidHandle;
    case vcam::ConnectResult::kFailed:
      Fail(kErrorGenFailure);
      return kInvalidHandle;
  }
  uint8_t result = 0;
  if (!vcam::Hello(connection->controlFd, vcam::kRoleControl, 0, &result, &connection->token,
                   deadline)) {
    Fail(kErrorGenFailure);
    return kInvalidHandle;
  }
  if (result != vcam::kResultOk) {
    Fail(result == vcam::kResultDenied ? kErrorAccessDenied : kErrorGenFailure);
    return kInvalidHandle;
  }
  std::lock_guard lock(mutex_);
  const Handle handle = nextId_++;
  devices_[handle] = std::move(connection);
  return handle;
}

bool VcamProvider::CloseHandle(Handle handle) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    if (it == devices_.end()) return Fail(kErrorInvalidHandle);
    connection = std::move(it->second);
    devices_.erase(it);
  }
  connection->Release();
  return true;
}

bool VcamProvider::WinUsbInitialize(Handle device, WinUsbHandle* usb) {
  auto connection = Find(device, false);
  if (!connection) return Fail(kErrorInvalidHandle);
  std::lock_guard lock(mutex_);
  *usb = nextId_++;
  usbHandles_[*usb] = std::move(connection);
  return true;
}

bool VcamProvider::WinUsbFree(WinUsbHandle usb) {
  std::lock_guard lock(mutex_);
  if (usbHandles_.erase(usb) == 0) return Fail(kErrorInvalidHandle);
  return true;
}

bool VcamProvider::WinUsbControlTransfer(WinUsbHandle usb, const SetupPacket& setup,
                                         uint8_t* buffer, uint32_t bufferLength,
                                         uint32_t* transferred) {
  auto connection = Find(usb, true);
  if (!connection) return Fail(kErrorInvalidHandle);
  if (bufferLength < setup.length) return Fail(kErrorInvalidParameter);
  const uint8_t head[kControlHeadBytes] = {setup.requestType,
                                           setup.request,
                                           static_cast<uint8_t>(setup.value),
                                           static_cast<uint8_t>(setup.value >> 8),
                                           static_cast<uint8_t>(setup.index),
                                           static_cast<uint8_t>(setup.index >> 8),
                                           static_cast<uint8_t>(setup.length),
                                           static_cast<uint8_t>(setup.length >> 8)};
  const bool in = (setup.requestType & 0x80) != 0;
  uint32_t replied = 0;
  if (!connection->Exchange(vcam::kControl, head, sizeof head, in ? nullptr : buffer,
                            in ? 0 : setup.length, in ? buffer : nullptr, in ? setup.length : 0,
                            &replied)) {
    return Fail(kErrorGenFailure);
  }
  *transferred = in ? replied : setup.length;
  return true;
}

bool VcamProvider::WinUsbGetDescriptor(WinUsbHandle usb, uint8_t type, uint8_t index,
                                       uint16_t languageId, uint8_t* buffer, uint32_t bufferLength,
                                       uint32_t* transferred) {
  const uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(bufferLength, 0xFFFF));
  return WinUsbControlTransfer(
      usb,
      {kStandardIn, kGetDescriptor, static_cast<uint16_t>((type << 8) | index), languageId, length},
      buffer, length, transferred);
}

bool VcamProvider::WinUsbQueryInterfaceSettings(WinUsbHandle usb, uint8_t alternateIndex,
                                                InterfaceDescriptor* descriptor) {
  uint8_t config[512];
  uint32_t got = 0;
  if (!WinUsbGetDescriptor(usb, kConfigurationDescriptor, 0, 0, config, sizeof config, &got)) {
    return false;
  }
  // Walk the descriptors that follow the configuration descriptor.
  for (uint32_t at = 0; at + 2 <= got && config[at] >= 2; at += config[at]) {
    if (config[at + 1] == kInterfaceDescriptor && at + 9 <= got &&
        config[at + 3] == alternateIndex) {
      *descriptor = {config[at + 2], config[at + 3], config[at + 4], config[at + 5]};
      return true;
    }
  }
  return Fail(kErrorNoMoreItems);
}

bool VcamProvider::WinUsbSetCurrentAlternateSetting(WinUsbHandle usb, uint8_t setting) {
  uint32_t unused = 0;
  return WinUsbControlTransfer(usb, {kStandardInterfaceOut, kSetInterface, setting, 0, 0}, nullptr,
                               0, &unused);
}

bool VcamProvider::WinUsbReadPipe(WinUsbHandle usb, uint8_t pipe, uint8_t* buffer,
                                  uint32_t bufferLength, uint32_t timeoutMs,
                                  uint32_t* transferred) {
  auto connection = Find(usb, true);
  if (!connection) return Fail(kErrorInvalidHandle);
  if (const uint32_t error = connection->Read(pipe, buffer, bufferLength, timeoutMs, transferred)) {
    return Fail(error);
  }
  return true;
}

bool VcamProvider::DeviceIoControl(Handle device, uint32_t code, const void* input,
                                   uint32_t inputLength, void* output, uint32_t outputLength,
                                   uint32_t* returned) {
  auto connection = Find(device, false);
  if (!connection) return Fail(kErrorInvalidHandle);
  uint8_t head[kIoctlHeadBytes];
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<uint8_t>(code >> (8 * i));
    head[4 + i] = static_cast<uint8_t>(outputLength >> (8 * i));
  }
  if (!connection->Exchange(vcam::kIoctl, head, sizeof head, input, inputLength, output,
                            outputLength, returned)) {
    return Fail(kErrorGenFailure);
  }
  return true;
}

bool VcamProvider::ReadFile(Handle device, void* buffer, uint32_t length, uint32_t timeoutMs,
                            uint32_t* read) {
  auto connection = Find(device, false);
  if (!connection) return Fail(kErrorInvalidHandle);
  if (const uint32_t error = connection->Read(0x81, buffer, length, timeoutMs, read)) {
    return Fail(error);
  }
  return true;
}

void VcamProvider::CancelReads(Handle device) {
  if (auto connection = Find(device, false)) connection->Cancel();
}

void VcamProvider::ResumeReads(Handle device) {
  if (auto connection = Find(device, false)) connection->Resume();
}

}  // namespace talcore::platform
