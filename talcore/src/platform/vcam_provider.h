// The provider for virtual cameras: finds them as Unix sockets in the device directory and
// speaks their wire protocol (docs/vcam-protocol.md) on two connections per device, one for
// control transfers and I/O controls, one for the bulk image pipe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_info_sets.h"
#include "platform/platform.h"

namespace talcore::platform {

// Keeps one table of open devices and one of WinUSB handles, both owning their connection records
// through shared pointers. Callers enumerate an interface class for a path, open it, and layer a
// WinUSB handle on the device handle for transfers. Calls can overlap: the frame ring's reader
// thread reads while another thread stops it.
class VcamProvider final : public Provider {
 public:
  VcamProvider();
  ~VcamProvider() override;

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

  // StopRing calls this while its reader may be blocked, or past its last stop-flag check but not
  // yet reading. The cancellation therefore has to hold until ResumeReads, or that late read could
  // block and stall the join.
  void CancelReads(Handle device) override;
  // StopRing calls this only after joining the reader thread.
  void ResumeReads(Handle device) override;

  uint32_t GetLastError() override;

  // Declared only: shared_ptr accepts an incomplete type here.
  struct Connection;

 private:
  // The returned pointer shares ownership, so the connection outlives removal of its map entry.
  std::shared_ptr<Connection> Find(Handle handle, bool usb);
  bool Fail(uint32_t error);

  std::mutex mutex_;
  intptr_t nextId_ = 1;
  DeviceInfoSets sets_;
  // Erasing an entry destroys the connection only when no other shared pointer holds it.
  std::map<Handle, std::shared_ptr<Connection>> devices_;
  std::map<WinUsbHandle, std::shared_ptr<Connection>> usbHandles_;
};

}  // namespace talcore::platform
