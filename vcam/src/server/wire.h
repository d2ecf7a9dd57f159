// The socket framing between camera and host: a little-endian u32 length, then a body whose
// first byte is the message type. Pure functions over bytes; the sockets live elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "device/usb_device.h"

namespace vcam::server {

inline constexpr uint32_t kHelloMagic = 0x4356524F;  // "ORVC"
inline constexpr uint16_t kProtocolVersion = 1;
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024 + 64;
inline constexpr size_t kReplyHeaderBytes = 6;  // length, type, result

enum MessageType : uint8_t {
  MSG_HELLO = 0x01,
  MSG_HELLO_REPLY = 0x81,
  MSG_CONTROL = 0x02,
  MSG_CONTROL_REPLY = 0x82,
  MSG_IOCTL = 0x03,
  MSG_IOCTL_REPLY = 0x83,
  MSG_READ = 0x04,
  MSG_READ_REPLY = 0x84,
};

enum Result : uint8_t { kResultOk = 0, kResultStall = 1, kResultAccessDenied = 5 };

enum class Role : uint8_t { Control = 0, Bulk = 1 };

struct Hello {
  uint32_t magic = 0;
  uint16_t version = 0;
  uint8_t role = 0;
  uint32_t token = 0;
};

struct ControlRequest {
  device::SetupPacket setup;
  std::span<const uint8_t> data;  // the OUT data stage
};

struct IoctlRequest {
  uint32_t code = 0;
  uint32_t capacity = 0;
  std::span<const uint8_t> input;
};

struct ReadRequest {
  uint8_t endpoint = 0;
  uint32_t length = 0;
};

// A body length the camera accepts: at least the type byte, at most kMaxBodyBytes.
bool BodyLengthValid(uint32_t length);

// Each parser takes a whole body (type byte first) and returns nothing when the body is not
// that message or its length does not match its fields.
std::optional<Hello> ParseHello(std::span<const uint8_t> body);
std::optional<ControlRequest> ParseControl(std::span<const uint8_t> body);
std::optional<IoctlRequest> ParseIoctl(std::span<const uint8_t> body);
std::optional<ReadRequest> ParseRead(std::span<const uint8_t> body);

// The length prefix, type and result of a reply whose payload follows.
std::array<uint8_t, kReplyHeaderBytes> ReplyHeader(MessageType type, uint8_t result,
                                                   size_t payloadBytes);
// A whole HELLO_REPLY message, length prefix included.
std::array<uint8_t, 10> HelloReply(uint8_t result, uint32_t token);

}  // namespace vcam::server
