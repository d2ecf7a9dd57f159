// Several providers searched as one: discovery lists the devices of each member in order,
// and every later call on a path or handle goes to the member that produced it.
// $TALCORE_TRANSPORT, when set to a member's name, limits the search to that member.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_info_sets.h"
#include "platform/platform.h"

namespace talcore::platform {

struct ChainMember {
  const char* name;  // what $TALCORE_TRANSPORT calls it
  Provider* provider;
};

// The members $TALCORE_TRANSPORT selects from `members` (given as `value`; null when unset):
// the one it names, or all of them when it is unset, empty or names none (then `*unknown`
// is set).
std::vector<ChainMember> SelectMembers(const std::vector<ChainMember>& members, const char* value,
                                       bool* unknown);

class ProviderChain final : public Provider {
 public:
  explicit ProviderChain(std::vector<ChainMember> members);

  DeviceInfoSet GetClassDevs(const Guid& interfaceId) override;
  bool EnumDeviceInterface(DeviceInfoSet set, uint32_t index) override;
  bool GetDeviceInterfacePath(DeviceInfoSet set, uint32_t index, std::string* path) override;
  void DestroyDeviceInfoList(DeviceInfoSet set) override;

  Handle CreateFile(const std::string& path, bool overlapped) override;
  bool CloseHandle(Handle handle) override;

  bool WinUsbInitialize(Handle device, WinUsbHandle* usb) override;
  bool WinUsbQueryInterfaceSettings(WinUsbHandle usb, uint8_t alternateIndex,
                                    InterfaceDescriptor* descriptor) override;
  bool WinUsbSetCurrentAlternateSetting(WinUsbHandle usb, uint8_t setting) override;
  bool WinUsbControlTransfer(WinUsbHandle usb, const SetupPacket& setup, uint8_t* buffer,
                             uint32_t bufferLength, uint32_t* transferred) override;
  bool WinUsbGetDescriptor(WinUsbHandle usb, uint8_t type, uint8_t index, uint16_t languageId,
                           uint8_t* buffer, uint32_t bufferLength, uint32_t* transferred) override;
  bool WinUsbReadPipe(WinUsbHandle usb, uint8_t pipe, uint8_t* buffer, uint32_t bufferLength,
                      uint32_t timeoutMs, uint32_t* transferred) override;
  bool WinUsbFree(WinUsbHandle usb) override;

  bool DeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputLength,
                       void* output, uint32_t outputLength, uint32_t* returned) override;
  bool ReadFile(Handle device, void* buffer, uint32_t length, uint32_t timeoutMs,
                uint32_t* read) override;

  void CancelReads(Handle device) override;
  void ResumeReads(Handle device) override;

  uint32_t GetLastError() override;

 private:
  // A member's own handle.
  struct Route {
    Provider* provider = nullptr;
    intptr_t inner = 0;
  };

  std::vector<ChainMember> Selected();
  bool Lookup(const std::map<intptr_t, Route>& table, intptr_t handle, Route* route);
  intptr_t Add(std::map<intptr_t, Route>& table, Route route);

  const std::vector<ChainMember> members_;
  std::mutex mutex_;
  intptr_t nextId_ = 1;
  std::string warnedValue_;
  DeviceInfoSets sets_;  // paths as "<member>:<path>"
  std::map<Handle, Route> devices_;
  std::map<WinUsbHandle, Route> usbHandles_;
};

}  // namespace talcore::platform
