// Real USB cameras behind the platform seam. Each opened camera has its own libusb context;
// every thread that waits for a transfer of its own (a control transfer on the caller's
// thread, a bulk read on the reader thread) handles the context's events until that transfer
// is done, which libusb arbitrates between them, so a bulk read blocked in the reader thread
// never holds up a control transfer, and cancelling that read is a libusb cancellation rather
// than a wait for a timeout.
#include "platform/usb_provider.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/usb_ids.h"

namespace talcore::platform {

namespace {

thread_local uint32_t lastError = 0;

constexpr uint8_t kStandardIn = 0x80;
constexpr uint8_t kGetDescriptor = 6;

bool Fail(uint32_t error) {
  lastError = error;
  return false;
}

uint32_t ErrorOf(int libusbError) {
  switch (libusbError) {
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY:  // the interface is claimed by another process
      return kErrorAccessDenied;
    case LIBUSB_ERROR_NO_DEVICE:
      return kErrorDeviceNotConnected;
    case LIBUSB_ERROR_NOT_FOUND:
      return kErrorFileNotFound;
    case LIBUSB_ERROR_TIMEOUT:
      return kErrorSemTimeout;
    case LIBUSB_ERROR_NO_MEM:
      return kErrorNotEnoughMemory;
    case LIBUSB_ERROR_INVALID_PARAM:
      return kErrorInvalidParameter;
    default:
      return kErrorGenFailure;
  }
}

// usbfs names a device by bus number and address; so do the paths handed out here.
std::string DevicePath(libusb_device* device) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                libusb_get_device_address(device));
  return path;
}

// The present devices of the camera id table, by path in name order. A fresh context each
// time: libusb only learns of later plugging through hotplug events, and a scan is cheap.
std::vector<std::string> ListCameras() {
  std::vector<std::string> paths;
  libusb_context* context = nullptr;
  if (libusb_init(&context) != 0) return paths;  // no USB on this machine
  const std::vector<UsbId> ids = CameraUsbIds();
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    if (std::find(ids.begin(), ids.end(), UsbId{descriptor.idVendor, descriptor.idProduct}) !=
        ids.end()) {
      paths.push_back(DevicePath(list[i]));
    }
  }
  if (count >= 0) libusb_free_device_list(list, 1);
  libusb_exit(context);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The device at `path` in `context`, referenced; null when no such device is present.
libusb_device* FindByPath(libusb_context* context, const std::string& path) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  libusb_device* found = nullptr;
  for (ssize_t i = 0; i < count && !found; ++i) {
    if (DevicePath(list[i]) == path) found = libusb_ref_device(list[i]);
  }
  if (count >= 0) libusb_free_device_list(list, 1);
  return found;
}

}  // namespace

struct UsbProvider::Device {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  int interfaceNumber = -1;  // claimed
  // Set once the camera stopped answering or went away: every later call fails at once.
  std::atomic<bool> lost{false};

  std::mutex readMutex;  // guards the two below
  libusb_transfer* pendingRead = nullptr;  // the one bulk read in flight
  bool readsCancelled = false;

  ~Device() {
    if (handle) {
      if (interfaceNumber >= 0) libusb_release_interface(handle, interfaceNumber);
      libusb_close(handle);
    }
    if (context) libusb_exit(context);
  }

  // 0, or the error number of the failure.
  uint32_t Open(const std::string& path) {
    if (libusb_init(&context) != 0) {
      context = nullptr;
      return kErrorGenFailure;
    }
    libusb_device* device = FindByPath(context, path);
    if (!device) return kErrorFileNotFound;
    const int opened = libusb_open(device, &handle);
    if (opened != 0) {
      handle = nullptr;
      libusb_unref_device(device);
      return opened == LIBUSB_ERROR_NO_DEVICE ? kErrorFileNotFound : ErrorOf(opened);
    }
    libusb_config_descriptor* config = nullptr;
    const int described = libusb_get_active_config_descriptor(device, &config);
    libusb_unref_device(device);
    if (described != 0) return ErrorOf(described);
    // The camera has one interface, which carries the image pipe.
    const int number = config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0
                           ? config->interface[0].altsetting[0].bInterfaceNumber
                           : -1;
    libusb_free_config_descriptor(config);
    if (number < 0) return kErrorGenFailure;
    if (const int claimed = libusb_claim_interface(handle, number)) return ErrorOf(claimed);
    interfaceNumber = number;
    return 0;
  }

  // Maps a failed libusb call; a device that is gone, or silent past the control timeout,
  // counts as lost from then on, as a camera that stopped answering does on every transport.
  bool Failed(int libusbError) {
    if (libusbError == LIBUSB_ERROR_NO_DEVICE || libusbError == LIBUSB_ERROR_TIMEOUT) lost = true;
    return Fail(ErrorOf(libusbError));
  }

  bool Control(const SetupPacket& setup, uint8_t* buffer, uint32_t* transferred) {
    if (lost) return Fail(kErrorDeviceNotConnected);
    const int done = libusb_control_transfer(handle, setup.requestType, setup.request, setup.value,
                                             setup.index, buffer, setup.length, kControlTimeoutMs);
    if (done < 0) return Failed(done);
    *transferred = static_cast<uint32_t>(done);
    return true;
  }

  // Runs within libusb's event handling, which `completed` is read under.
  static void LIBUSB_CALL ReadCompleted(libusb_transfer* transfer) {
    *static_cast<int*>(transfer->user_data) = 1;
  }

  bool Read(uint8_t pipe, uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
            uint32_t* transferred) {
    if (lost) return Fail(kErrorDeviceNotConnected);
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return Fail(kErrorNotEnoughMemory);
    int completed = 0;
    libusb_fill_bulk_transfer(transfer, handle, pipe, buffer, static_cast<int>(length),
                              ReadCompleted, &completed, timeoutMs);
    {
      std::lock_guard lock(readMutex);
      if (readsCancelled) {
        libusb_free_transfer(transfer);
        return Fail(kErrorOperationAborted);
      }
      if (const int submitted = libusb_submit_transfer(transfer)) {
        libusb_free_transfer(transfer);
        return Failed(submitted);
      }
      pendingRead = transfer;
    }
    while (!completed) libusb_handle_events_completed(context, &completed);
    {
      std::lock_guard lock(readMutex);
      pendingRead = nullptr;
    }

    const libusb_transfer_status status = transfer->status;
    const int actual = transfer->actual_length;
    libusb_free_transfer(transfer);
    switch (status) {
      case LIBUSB_TRANSFER_COMPLETED:
        *transferred = static_cast<uint32_t>(actual);
        return true;
      case LIBUSB_TRANSFER_CANCELLED:
        return Fail(kErrorOperationAborted);
      case LIBUSB_TRANSFER_TIMED_OUT:
        return Fail(kErrorSemTimeout);
      case LIBUSB_TRANSFER_NO_DEVICE:
        lost = true;
        return Fail(kErrorDeviceNotConnected);
      default:
        return Fail(kErrorGenFailure);
    }
  }

  void CancelReads() {
    std::lock_guard lock(readMutex);
    readsCancelled = true;
    if (pendingRead) libusb_cancel_transfer(pendingRead);
  }

  void ResumeReads() {
    std::lock_guard lock(readMutex);
    readsCancelled = false;
  }
};

UsbProvider::UsbProvider() = default;
UsbProvider::~UsbProvider() = default;

uint32_t UsbProvider::GetLastError() {
  return lastError;
}

std::shared_ptr<UsbProvider::Device> UsbProvider::Find(intptr_t handle, bool usb) {
  std::lock_guard lock(mutex_);
  auto& table = usb ? usbHandles_ : devices_;
  const auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second;
}

DeviceInfoSet UsbProvider::GetClassDevs(const Guid& interfaceId) {
  std::vector<std::string> paths;
  if (SameGuid(interfaceId, kCameraInterfaceId)) paths = ListCameras();
  return sets_.Add(std::move(paths));
}

bool UsbProvider::EnumDeviceInterface(DeviceInfoSet set, uint32_t index) {
  if (const uint32_t error = sets_.Path(set, index, nullptr)) return Fail(error);
  return true;
}

bool UsbProvider::GetDeviceInterfacePath(DeviceInfoSet set, uint32_t index, std::string* path) {
  if (const uint32_t error = sets_.Path(set, index, path)) return Fail(error);
  return true;
}

void UsbProvider::DestroyDeviceInfoList(DeviceInfoSet set) { sets_.Remove(set); }

Handle UsbProvider::CreateFile(const std::string& path, bool /*overlapped*/) {
  auto device = std::make_shared<Device>();
  if (const uint32_t error = device->Open(path)) {
    Fail(error);
    return kInvalidHandle;
  }
  std::lock_guard lock(mutex_);
  const Handle handle = nextId_++;
  devices_[handle] = std::move(device);
  return handle;
}

bool UsbProvider::CloseHandle(Handle handle) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    if (it == devices_.end()) return Fail(kErrorInvalidHandle);
    device = std::move(it->second);
    devices_.erase(it);
  }
  return true;  // the device closes with its last user
}

bool UsbProvider::WinUsbInitialize(Handle device, WinUsbHandle* usb) {
  auto found = Find(device, false);
  if (!found) return Fail(kErrorInvalidHandle);
  std::lock_guard lock(mutex_);
  *usb = nextId_++;
  usbHandles_[*usb] = std::move(found);
  return true;
}

bool UsbProvider::WinUsbFree(WinUsbHandle usb) {
  std::lock_guard lock(mutex_);
  if (usbHandles_.erase(usb) == 0) return Fail(kErrorInvalidHandle);
  return true;
}

bool UsbProvider::WinUsbQueryInterfaceSettings(WinUsbHandle usb, uint8_t alternateIndex,
                                               InterfaceDescriptor* descriptor) {
  auto device = Find(usb, true);
  if (!device) return Fail(kErrorInvalidHandle);
  if (device->lost) return Fail(kErrorDeviceNotConnected);
  libusb_config_descriptor* config = nullptr;
  if (const int r =
          libusb_get_active_config_descriptor(libusb_get_device(device->handle), &config)) {
    return Fail(ErrorOf(r));
  }
  bool found = false;
  for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
    const libusb_interface& interface = config->interface[i];
    if (interface.num_altsetting <= alternateIndex ||
        interface.altsetting[0].bInterfaceNumber != device->interfaceNumber) {
      continue;
    }
    const libusb_interface_descriptor& d = interface.altsetting[alternateIndex];
    *descriptor = {d.bInterfaceNumber, d.bAlternateSetting, d.bNumEndpoints, d.bInterfaceClass};
    found = true;
  }
  libusb_free_config_descriptor(config);
  return found || Fail(kErrorNoMoreItems);
}

bool UsbProvider::WinUsbSetCurrentAlternateSetting(WinUsbHandle usb, uint8_t setting) {
  auto device = Find(usb, true);
  if (!device) return Fail(kErrorInvalidHandle);
  if (device->lost) return Fail(kErrorDeviceNotConnected);
  if (const int r =
          libusb_set_interface_alt_setting(device->handle, device->interfaceNumber, setting)) {
    return device->Failed(r);
  }
  return true;
}

bool UsbProvider::WinUsbControlTransfer(WinUsbHandle usb, const SetupPacket& setup,
                                        uint8_t* buffer, uint32_t bufferLength,
                                        uint32_t* transferred) {
  auto device = Find(usb, true);
  if (!device) return Fail(kErrorInvalidHandle);
  if (bufferLength < setup.length) return Fail(kErrorInvalidParameter);
  return device->Control(setup, buffer, transferred);
}

bool UsbProvider::WinUsbGetDescriptor(WinUsbHandle usb, uint8_t type, uint8_t index,
                                      uint16_t languageId, uint8_t* buffer, uint32_t bufferLength,
                                      uint32_t* transferred) {
  const uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(bufferLength, 0xFFFF));
  return WinUsbControlTransfer(
      usb,
      {kStandardIn, kGetDescriptor, static_cast<uint16_t>((type << 8) | index), languageId, length},
      buffer, length, transferred);
}

bool UsbProvider::WinUsbReadPipe(WinUsbHandle usb, uint8_t pipe, uint8_t* buffer,
                                 uint32_t bufferLength, uint32_t timeoutMs,
                                 uint32_t* transferred) {
  auto device = Find(usb, true);
  if (!device) return Fail(kErrorInvalidHandle);
  return device->Read(pipe, buffer, bufferLength, timeoutMs, transferred);
}

// The kernel-driver transport is a Windows driver of its own; nothing stands for it here.
bool UsbProvider::DeviceIoControl(Handle, uint32_t, const void*, uint32_t, void*, uint32_t,
                                  uint32_t*) {
  return Fail(kErrorNotSupported);
}

bool UsbProvider::ReadFile(Handle, void*, uint32_t, uint32_t, uint32_t*) {
  return Fail(kErrorNotSupported);
}

void UsbProvider::CancelReads(Handle device) {
  if (auto found = Find(device, false)) found->CancelReads();
}

void UsbProvider::ResumeReads(Handle device) {
  if (auto found = Find(device, false)) found->ResumeReads();
}

}  // namespace talcore::platform
