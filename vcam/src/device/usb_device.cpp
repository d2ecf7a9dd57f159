// Request decoding. The camera is strict on purpose: a request whose fields differ from what
// the request protocol lays down stalls, so a host that sends wrong bytes finds out.
#include "device/usb_device.h"

#include <algorithm>

namespace vcam::device {
namespace {

// Checks the fields of a control request and turns it into a reply or a stall, which is a false
// return. Control takes setup packets and Ioctl takes driver codes; both clear the output first,
// and both end in VendorRead or VendorWrite for register traffic, so the two routes reach the bus
// by the same rules. Standard requests are answered from identity_ and constants, and no request
// changes state held here.
constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;

constexpr uint8_t kGetStatus = 0x00;
constexpr uint8_t kClearFeature = 0x01;
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kGetConfiguration = 0x08;
constexpr uint8_t kSetConfiguration = 0x09;
constexpr uint8_t kGetInterface = 0x0A;
constexpr uint8_t kSetInterface = 0x0B;

constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;

// Little-endian, as USB sends its words: bytes 34 12 give 0x1234. The caller must have checked
// that two bytes are there.
uint16_t Word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// A short limit is no error: an 18-byte device descriptor asked for with length 8 yields its first
// 8 bytes. Length 0 gives an empty success.
void Answer(std::vector<uint8_t>& in, const uint8_t* data, size_t size, size_t limit) {
  in.assign(data, data + std::min(size, limit));
}

}  // namespace

SetupPacket ParseSetupPacket(std::span<const uint8_t, 8> bytes) {
  return SetupPacket{bytes[0], bytes[1], Word(&bytes[2]), Word(&bytes[4]), Word(&bytes[6])};
}

UsbDevice::UsbDevice(Identity identity, RegisterBus& bus)
    : identity_(std::move(identity)), bus_(bus) {}

bool UsbDevice::Control(const SetupPacket& setup, std::span<const uint8_t> outData,
                        std::vector<uint8_t>& in) {
  in.clear();
  const bool directionIn = (setup.requestType & kDirectionIn) != 0;
  // The OUT data stage must be exactly as long as the setup packet announced, and an IN request
  // may bring no data.
  if (!directionIn && outData.size() != setup.length) return false;
  if (directionIn && !outData.empty()) return false;

  // Bits 5 and 6 hold the request type: 0 is standard, 2 is vendor (0xC0 >> 5 is 6, and 6 & 3 is
  // 2). Class and reserved types stall.
  switch ((setup.requestType >> 5) & 3) {
    case 0:
      return Standard(setup, in);
    case 2:
      // Comparing the whole byte also fixes the recipient: 0xC1 is a vendor read too, but
      // addresses an interface and stalls.
      if (setup.requestType == kVendorIn && setup.request == REQ_REGISTER_READ) {
        return setup.value == 0 && VendorRead(setup.index, setup.length, in);
      }
      if (setup.requestType == kVendorOut && setup.request == REQ_REGISTER_WRITE) {
        return VendorWrite(setup.index, setup.value, outData);
      }
      return false;
    default:
      return false;
  }
}

// Switches on the full request type, so direction, type and recipient are matched in one step.
bool UsbDevice::Standard(const SetupPacket& setup, std::vector<uint8_t>& in) {
  switch (setup.requestType) {
    case 0x80:  // device to host, device recipient
      if (setup.request == kGetDescriptor) return GetDescriptor(setup, in);
      if (setup.request == kGetStatus && setup.value == 0 && setup.index == 0) {
        constexpr uint8_t kStatus[2] = {0, 0};  // bus powered, no remote wake-up
        Answer(in, kStatus, sizeof kStatus, setup.length);
        return true;
      }
      if (setup.request == kGetConfiguration && setup.value == 0 && setup.index == 0) {
        // The one configuration that SetConfiguration accepts below, so the answer needs no stored
        // state.
        constexpr uint8_t kConfiguration = 1;
        Answer(in, &kConfiguration, 1, setup.length);
        return true;
      }
      return false;
    case 0x81:  // device to host, interface recipient
      if (setup.request == kGetInterface && setup.value == 0 && setup.index == 0) {
        constexpr uint8_t kAlternate = 0;
        Answer(in, &kAlternate, 1, setup.length);
        return true;
      }
      return false;
    case 0x00:
      // Configuration 0, which would unconfigure the device, stalls like other unknown values.
      return setup.request == kSetConfiguration && setup.value == 1 && setup.index == 0 &&
             setup.length == 0;
    case 0x01:  // only alternate setting 0 of interface 0 exists
      return setup.request == kSetInterface && setup.value == 0 && setup.index == 0 &&
             setup.length == 0;
    case 0x02:  // endpoint halt on the bulk pipe, as a pipe reset sends it
      return setup.request == kClearFeature && setup.value == 0 && setup.index == kBulkInEndpoint &&
             setup.length == 0;
    default:
      return false;
  }
}

// The high byte of value is the descriptor type and the low byte its index: 0x0302 asks for string
// 2.
bool UsbDevice::GetDescriptor(const SetupPacket& setup, std::vector<uint8_t>& in) {
  const uint8_t type = static_cast<uint8_t>(setup.value >> 8);
  const uint8_t index = static_cast<uint8_t>(setup.value & 0xFF);
  switch (type) {
    case kDescriptorDevice: {
      if (index != 0 || setup.index != 0) return false;
      const auto d = DeviceDescriptor(identity_);
      Answer(in, d.data(), d.size(), setup.length);
      return true;
    }
    case kDescriptorConfiguration: {
      if (index != 0 || setup.index != 0) return false;
      const auto d = ConfigurationDescriptor();
      Answer(in, d.data(), d.size(), setup.length);
      return true;
    }
    case kDescriptorString: {
      // The language list is asked for with language 0; every string in the one language
      // the list names.
      const uint16_t language = index == 0 ? 0 : kLanguageEnglishUs;
      if (setup.index != language) return false;
      const auto d = StringDescriptor(identity_, index);
      // A missing string, such as the serial when the identity has none, stalls instead of
      // returning an empty descriptor.
      if (!d) return false;
      Answer(in, d->data(), d->size(), setup.length);
      return true;
    }
    default:
      return false;
  }
}

// The length picks the kind of read: 2 means a single register, sent low byte first, and other
// lengths mean a block starting at reg.
bool UsbDevice::VendorRead(uint16_t reg, size_t length, std::vector<uint8_t>& in) {
  if (length == 2) {
    uint16_t value = 0;
    if (!bus_.ReadRegister(reg, &value)) return false;
    in = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return true;
  }
  // A setup packet's 16-bit length cannot exceed this; the test matters for Ioctl, whose capacity
  // has 32 bits.
  if (length > kMaxControlRead) return false;
  // Sized before the call because the buffer itself tells the bus how much to read.
  in.resize(length);
  if (!bus_.ReadBlock(reg, in)) {
    in.clear();
    return false;
  }
  return true;
}

// Without data, value is what gets written to the register. With data, the bytes are the block and
// value must be 0.
bool UsbDevice::VendorWrite(uint16_t reg, uint16_t value, std::span<const uint8_t> data) {
  if (data.empty()) return bus_.WriteRegister(reg, value);
  return value == 0 && bus_.WriteBlock(reg, data);
}

bool UsbDevice::Ioctl(uint32_t code, std::span<const uint8_t> input, uint32_t capacity,
                      std::vector<uint8_t>& out) {
  out.clear();
  if (code == IOCTL_OC_DEVICE_INFO) {
    // Unlike a descriptor, this reply is not cut to fit: a buffer below the full size fails.
    if (!input.empty() || capacity < kDeviceInfoReplySize) return false;
    const auto reply = DeviceInfoReply(identity_);
    out.assign(reply.begin(), reply.end());
    return true;
  }
  // Input starts with four little-endian words: direction, request, value, register. For example
  // 00 00 61 00 00 00 10 00 with capacity 2 reads register 0x10.
  if (code != IOCTL_OC_VENDOR_REQUEST || input.size() < 8) return false;
  const uint16_t direction = Word(&input[0]);
  const uint16_t request = Word(&input[2]);
  const uint16_t value = Word(&input[4]);
  const uint16_t reg = Word(&input[6]);
  if (direction == 0 && request == REQ_REGISTER_READ) {
    return input.size() == 8 && value == 0 && VendorRead(reg, capacity, out);
  }
  if (direction == 1 && request == REQ_REGISTER_WRITE) {
    // With nothing after the 8-byte header the span is empty, which makes this a single register
    // write.
    return VendorWrite(reg, value, input.subspan(8));
  }
  return false;
}

}  // namespace vcam::device
