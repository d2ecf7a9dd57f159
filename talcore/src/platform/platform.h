// The seam between Talcore's transport and the operating system. Discovery, binding and the
// vendor requests are written once against Provider; a provider (the virtual camera's sockets,
// a recording fake in tests, real USB through libusb) is chosen at run time.
//
// Contract:
// - Every operation except ReadPipe, ReadFile and CancelReads is called only from the thread
//   that calls the library's exports. ReadPipe/ReadFile are called from the reader thread
//   while that thread may at the same time issue control transfers and I/O controls: a
//   provider must never make a control transfer wait behind a blocked read.
// - CancelReads may be called from any thread. It makes a read that is blocked on the handle
//   return false at once, and every read begun after it, until ResumeReads. The stopper calls
//   CancelReads, joins the reader, then ResumeReads before the next stream.
// - A false return (or an invalid handle) is a failure; GetLastError then tells why, per
//   thread, with the error numbers below. Talcore tells access-denied and device-gone from
//   the rest.
// - No call waits forever on a device that stops answering: a control transfer or I/O
//   control fails after kControlTimeoutMs, a read after its own timeout (0: no limit, for the
//   reader thread, whose reads end by CancelReads).
// - Handles stay valid until CloseHandle / WinUsbFree; a device that goes away makes every
//   later call on its handles fail (reads with kErrorDeviceNotConnected), never crash.
#pragma once

#include <cstdint>
#include <string>

namespace talcore::platform {

using Handle = intptr_t;
using WinUsbHandle = intptr_t;
using DeviceInfoSet = intptr_t;
inline constexpr Handle kInvalidHandle = -1;
inline constexpr DeviceInfoSet kInvalidDeviceInfoSet = -1;

// Error numbers of GetLastError (the operating system's codes of the same meaning).
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorSemTimeout = 121;
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorOperationAborted = 995;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;

// What a USB stack allows a control transfer before it gives up on the device.
inline constexpr uint32_t kControlTimeoutMs = 5000;

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6": lower case, no braces.
std::string GuidToString(const Guid& guid);

// The 8-byte USB setup packet, host order.
struct SetupPacket {
  uint8_t requestType;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
};

// The part of a USB interface descriptor that alternate-setting selection needs.
struct InterfaceDescriptor {
  uint8_t interfaceNumber;
  uint8_t alternateSetting;
  uint8_t numEndpoints;
  uint8_t interfaceClass;
};

class Provider {
 public:
  virtual ~Provider() = default;

  // Discovery. The set lists present devices that expose the interface, in a stable order.
  virtual DeviceInfoSet GetClassDevs(const Guid& interfaceId) = 0;
  // True when interface number `index` of the set exists.
  virtual bool EnumDeviceInterface(DeviceInfoSet set, uint32_t index) = 0;
  // The path that CreateFile opens for interface `index`.
  virtual bool GetDeviceInterfacePath(DeviceInfoSet set, uint32_t index, std::string* path) = 0;
  virtual void DestroyDeviceInfoList(DeviceInfoSet set) = 0;

  // Device handles. CreateFile fails with kErrorAccessDenied while another process holds the
  // device or the caller may not use it.
  virtual Handle CreateFile(const std::string& path, bool overlapped) = 0;
  virtual bool CloseHandle(Handle handle) = 0;

  // WinUSB-style operations on an opened device.
  virtual bool WinUsbInitialize(Handle device, WinUsbHandle* usb) = 0;
  virtual bool WinUsbQueryInterfaceSettings(WinUsbHandle usb, uint8_t alternateIndex,
                                            InterfaceDescriptor* descriptor) = 0;
  virtual bool WinUsbSetCurrentAlternateSetting(WinUsbHandle usb, uint8_t setting) = 0;
  virtual bool WinUsbControlTransfer(WinUsbHandle usb, const SetupPacket& setup, uint8_t* buffer,
                                     uint32_t bufferLength, uint32_t* transferred) = 0;
  virtual bool WinUsbGetDescriptor(WinUsbHandle usb, uint8_t type, uint8_t index,
                                   uint16_t languageId, uint8_t* buffer, uint32_t bufferLength,
                                   uint32_t* transferred) = 0;
  // Blocks until one transfer of at most bufferLength bytes completes, or fails with
  // kErrorSemTimeout when none did within timeoutMs (0: no limit).
  virtual bool WinUsbReadPipe(WinUsbHandle usb, uint8_t pipe, uint8_t* buffer,
                              uint32_t bufferLength, uint32_t timeoutMs, uint32_t* transferred) = 0;
  virtual bool WinUsbFree(WinUsbHandle usb) = 0;

  // Kernel-driver-style operations on an opened device.
  virtual bool DeviceIoControl(Handle device, uint32_t code, const void* input,
                               uint32_t inputLength, void* output, uint32_t outputLength,
                               uint32_t* returned) = 0;
  // Blocks until one frame transfer of at most length bytes completes; timeout as above.
  virtual bool ReadFile(Handle device, void* buffer, uint32_t length, uint32_t timeoutMs,
                        uint32_t* read) = 0;

  // Read cancellation for a stopping stream (see the contract above).
  virtual void CancelReads(Handle device) = 0;
  virtual void ResumeReads(Handle device) = 0;

  virtual uint32_t GetLastError() = 0;
};

// The provider the transport uses: by default USB cameras, then virtual cameras (see
// ProviderChain for $TALCORE_TRANSPORT).
Provider& ActiveProvider();
// Installs a provider (tests); null restores the default. Not while a device is open.
void SetProvider(Provider* provider);

}  // namespace talcore::platform
