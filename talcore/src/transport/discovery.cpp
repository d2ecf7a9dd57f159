// Discovery, binding and identity over the platform seam.
#include "transport/discovery.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "talcore.h"
#include "transport/registers.h"

namespace talcore {

namespace {

// BindPath only ever sees paths of up to 511 characters, because InterfacePaths skips a path of
// 512 or more.
constexpr size_t kDevicePathUnits = 512;
constexpr uint8_t kDeviceDescriptorType = 1;
constexpr uint8_t kStringDescriptorType = 3;
constexpr uint32_t kDeviceDescriptorBytes = 18;
constexpr uint32_t kStringDescriptorBytes = 256;
constexpr uint16_t kWinUsbDriverVersion = 0x0100;

platform::Provider& Os() {
  return platform::ActiveProvider();
}

// Low byte first, as USB descriptors store their words: bytes 0x34 0x12 give 0x1234. Reading
// bytewise keeps odd offsets and the host's byte order out of it.
uint16_t Word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// Copies at most 255 units, stopping at a NUL, and terminates.
void CopyString(char16_t* field, const uint8_t* units, size_t count) {
  // One unit stays reserved for the terminator, so the write after the loop is in bounds even when
  // no NUL was met.
  const size_t limit = std::min<size_t>(count, kIdentityStringUnits - 1);
  size_t n = 0;
  for (; n < limit; ++n) {
    const char16_t unit = Word(units + 2 * n);
    if (unit == 0) break;
    field[n] = unit;
  }
  field[n] = 0;
}

// The paths of every present interface of the entry, in the order the system lists them.
std::vector<std::string> InterfacePaths(const DeviceInterfaceEntry& entry) {
  std::vector<std::string> paths;
  const platform::DeviceInfoSet set = Os().GetClassDevs(entry.interfaceId);
  if (set == platform::kInvalidDeviceInfoSet) return paths;
  std::string path;
  // The first index the system refuses ends the list, whereas an interface whose path can't be
  // read is merely skipped.
  for (uint32_t i = 0; Os().EnumDeviceInterface(set, i); ++i) {
    if (Os().GetDeviceInterfacePath(set, i, &path) && path.size() < kDevicePathUnits) {
      paths.push_back(path);
    }
  }
  Os().DestroyDeviceInfoList(set);
  return paths;
}

// Opens and binds one interface; 0, 17 when it is held elsewhere or not ours, 1 otherwise.
int BindPath(DeviceState& state, const std::string& path, bool winUsb) {
  state.DeviceHandle = Os().CreateFile(path, winUsb);
  if (state.DeviceHandle == platform::kInvalidHandle) {
    // The error code has to be fetched before another system call can replace it. Nothing needs
    // releasing here, since no handle was opened.
    return Os().GetLastError() == platform::kErrorAccessDenied ? OC_ERR_ACCESS : OC_ERROR;
  }
  if (winUsb) {
    platform::WinUsbHandle usb = 0;
    if (!Os().WinUsbInitialize(state.DeviceHandle, &usb)) {
      // UsesWinUsb is set only once initialisation has succeeded, so on a state that came in
      // unbound this closes the device handle and frees no WinUSB handle.
      UnbindDevice(state);
      return OC_ERROR;
    }
    // Handle and flag are stored before the next checks, so that UnbindDevice releases both
    // handles if one of those fails.
    state.WinUsbHandle = usb;
    state.UsesWinUsb = 1;
    platform::InterfaceDescriptor descriptor{};
    // The descriptor's contents are not used; the query only has to succeed for setting 0 before
    // that setting is selected.
    if (!Os().WinUsbQueryInterfaceSettings(usb, 0, &descriptor) ||
        !Os().WinUsbSetCurrentAlternateSetting(usb, 0)) {
      UnbindDevice(state);
      return OC_ERROR;
    }
  }
  state.IsOpen = 1;
  return OC_SUCCESS;
}

int ReadWinUsbIdentity(DeviceState& state) {
  int result = 0;
  state.DriverVersion = kWinUsbDriverVersion;

  uint8_t device[kDeviceDescriptorBytes] = {};
  uint32_t got = 0;
  uint8_t stringIndex[3] = {0, 0, 0};
  if (Os().WinUsbGetDescriptor(state.WinUsbHandle, kDeviceDescriptorType, 0, 0, device,
                               kDeviceDescriptorBytes, &got) &&
      got >= kDeviceDescriptorBytes) {
    state.VendorId = Word(device + 8);
    state.ProductId = Word(device + 10);
    stringIndex[0] = device[14];
    stringIndex[1] = device[15];
    stringIndex[2] = device[16];
  } else {
    result = 1;
  }

  uint8_t buffer[kStringDescriptorBytes];
  uint16_t language = 0;
  if (Os().WinUsbGetDescriptor(state.WinUsbHandle, kStringDescriptorType, 0, 0, buffer,
                               kStringDescriptorBytes, &got) &&
      got >= 4) {
    // String descriptor 0 lists the supported language ids after its 2-byte header, hence the
    // minimum of 4 bytes. The first one is used; if the read fails, the strings are still
    // requested with language 0.
    language = Word(buffer + 2);
  } else {
    result = 1;
  }

  char16_t* fields[3] = {state.Manufacturer, state.Product, state.SerialNumber};
  for (int i = 0; i < 3; ++i) {
    // Index 0 is how a USB device says it has no such string, so the field stays empty and the
    // result is unaffected.
    if (stringIndex[i] == 0) continue;
    if (!Os().WinUsbGetDescriptor(state.WinUsbHandle, kStringDescriptorType, stringIndex[i],
                                  language, buffer, kStringDescriptorBytes, &got) ||
        got < 2) {
      result = 1;
      continue;
    }
    // bLength counts the 2-byte header; never trust it beyond what arrived.
    const size_t length = std::min<size_t>(buffer[0], got);
    // With a length byte of 10 and only 7 bytes received, length is 7 and (7 - 2) / 2 = 2 whole
    // units are copied, the odd byte being dropped. The test for 2 keeps the unsigned subtraction
    // from wrapping.
    CopyString(fields[i], buffer + 2, length >= 2 ? (length - 2) / 2 : 0);
  }
  return result;
}

int ReadKernelIdentity(DeviceState& state) {
  uint8_t reply[kDeviceInfoReplyBytes] = {};
  uint32_t got = 0;
  if (!Os().DeviceIoControl(state.DeviceHandle, IOCTL_OC_DEVICE_INFO, nullptr, 0, reply,
                            kDeviceInfoReplyBytes, &got)) {
    Os().GetLastError();
    return 1;
  }
  // Reply layout: version at 0, vendor id at 2, then 256 units (512 bytes) of manufacturer from 4,
  // product id at 516, product from 518 and serial number from 1030, ending at 1542.
  state.DriverVersion = Word(reply + 0);
  state.VendorId = Word(reply + 2);
  CopyString(state.Manufacturer, reply + 4, kIdentityStringUnits);
  state.ProductId = Word(reply + 516);
  CopyString(state.Product, reply + 518, kIdentityStringUnits);
  CopyString(state.SerialNumber, reply + 1030, kIdentityStringUnits);
  return 0;
}

}  // namespace

int BindDevice(DeviceState& state, const DeviceInterfaceEntry& entry) {
  // Every interface in turn, so that one that is broken, refuses us or is held elsewhere
  // hides no camera listed after it. When none binds, a camera held elsewhere is the news.
  int status = OC_ERR_NO_DEVICE;
  for (const std::string& path : InterfacePaths(entry)) {
    const int bound = BindPath(state, path, entry.TransportKind == kTransportWinUsb);
    if (bound == OC_SUCCESS) return OC_SUCCESS;
    // Once 17 is recorded it sticks: results 1, 17, 1 report 17. An empty list leaves the initial
    // 16.
    if (status != OC_ERR_ACCESS) status = bound;
  }
  return status;
}

int ReadDeviceIdentity(DeviceState& state) {
  // The readers leave a string alone when its read fails or is skipped, so clearing first keeps an
  // earlier device's text from showing up as this one's.
  state.Manufacturer[0] = 0;
  state.Product[0] = 0;
  state.SerialNumber[0] = 0;
  return state.UsesWinUsb ? ReadWinUsbIdentity(state) : ReadKernelIdentity(state);
}

void UnbindDevice(DeviceState& state) {
  // The WinUSB handle was made from the device handle and so goes first. Each is reset after
  // release, which makes a second call harmless.
  if (state.UsesWinUsb) {
    Os().WinUsbFree(state.WinUsbHandle);
    state.WinUsbHandle = 0;
    state.UsesWinUsb = 0;
  }
  if (state.DeviceHandle != platform::kInvalidHandle) {
    Os().CloseHandle(state.DeviceHandle);
    state.DeviceHandle = platform::kInvalidHandle;
  }
}

}  // namespace talcore
