// Field offsets follow the message table of docs/vcam-protocol.md.
#include "server/wire.h"

namespace vcam::server {
namespace {

// Converts between message bytes and structs, shifting byte by byte so the host's own byte order
// doesn't matter. Each parser checks the size and type before it reads at fixed offsets. Parsers
// take a body without its length prefix, while the reply builders write that prefix themselves.
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool BodyLengthValid(uint32_t length) {
  return length >= 1 && length <= kMaxBodyBytes;
}

std::optional<Hello> ParseHello(std::span<const uint8_t> body) {
  // The 12 bytes are type 1, magic 4, version 2, role 1 and token 4; their values are passed on
  // unchecked.
  if (body.size() != 12 || body[0] != MSG_HELLO) return std::nullopt;
  return Hello{Get32(&body[1]), Get16(&body[5]), body[7], Get32(&body[8])};
}

std::optional<ControlRequest> ParseControl(std::span<const uint8_t> body) {
  if (body.size() < 9 || body[0] != MSG_CONTROL) return std::nullopt;
  const device::SetupPacket setup = device::ParseSetupPacket(body.subspan<1, 8>());
  // Bit 0x80 marks a device-to-host transfer, whose length is what the host wants back. With
  // length 4, type 0x40 needs a 13-byte body, and 0xC0 needs 9.
  const size_t dataBytes = (setup.requestType & 0x80) != 0 ? 0 : setup.length;
  if (body.size() != 9 + dataBytes) return std::nullopt;
  // The data is a view into the caller's body, valid only until that buffer is changed or freed.
  return ControlRequest{setup, body.subspan(9)};
}

std::optional<IoctlRequest> ParseIoctl(std::span<const uint8_t> body) {
  if (body.size() < 9 || body[0] != MSG_IOCTL) return std::nullopt;
  return IoctlRequest{Get32(&body[1]), Get32(&body[5]), body.subspan(9)};
}

std::optional<ReadRequest> ParseRead(std::span<const uint8_t> body) {
  if (body.size() != 6 || body[0] != MSG_READ) return std::nullopt;
  return ReadRequest{body[1], Get32(&body[2])};
}

std::array<uint8_t, kReplyHeaderBytes> ReplyHeader(MessageType type, uint8_t result,
                                                   size_t payloadBytes) {
  std::array<uint8_t, kReplyHeaderBytes> header{};
  // The prefix counts type and result but not itself: a 100-byte payload gives 102.
  Put32(header.data(), static_cast<uint32_t>(2 + payloadBytes));
  header[4] = type;
  header[5] = result;
  return header;
}

std::array<uint8_t, 10> HelloReply(uint8_t result, uint32_t token) {
  std::array<uint8_t, 10> reply{};
  Put32(reply.data(), 6);
  reply[4] = MSG_HELLO_REPLY;
  reply[5] = result;
  Put32(&reply[6], token);
  return reply;
}

}  // namespace vcam::server
