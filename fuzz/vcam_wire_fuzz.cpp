// Fuzz target for the virtual camera's decoders of host bytes: the socket framing and every
// message parser, then the setup packets and I/O controls against the real register file,
// checking that no reply is longer than the host asked for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/camera.h"
#include "device/usb_device.h"
#include "server/wire.h"

namespace {

struct Target {
  vcam::device::CameraConfig config;
  vcam::device::Camera camera{config};
  vcam::device::UsbDevice usb{vcam::device::CameraIdentity(config), camera};
};

uint32_t Length(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target* target = new Target;
  using namespace vcam::server;
  std::vector<uint8_t> reply;
  std::span<const uint8_t> input(data, size);
  while (input.size() >= 4) {
    const uint32_t length = Length(input.data());
    if (!BodyLengthValid(length) || input.size() - 4 < length) break;
    const std::span<const uint8_t> body = input.subspan(4, length);
    input = input.subspan(4 + length);
    ParseHello(body);
    ParseRead(body);
    if (auto control = ParseControl(body)) {
      if (target->usb.Control(control->setup, control->data, reply) &&
          reply.size() > control->setup.length) {
        __builtin_trap();
      }
    } else if (auto ioctl = ParseIoctl(body)) {
      if (target->usb.Ioctl(ioctl->code, ioctl->input, ioctl->capacity, reply) &&
          reply.size() > ioctl->capacity) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
