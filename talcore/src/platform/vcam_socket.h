// Socket plumbing for the virtual-camera provider: connecting with a peer check, and the
// length-prefixed message framing of the wire protocol.
#pragma once

#include <cstdint>
#include <string>

namespace talcore::platform::vcam {

inline constexpr uint32_t kMagic = 0x4356524F;  // "ORVC"
inline constexpr uint16_t kVersion = 1;
inline constexpr uint8_t kHello = 0x01, kControl = 0x02, kIoctl = 0x03, kRead = 0x04;
inline constexpr uint8_t kReplyBit = 0x80;
inline constexpr uint8_t kResultOk = 0, kResultStall = 1, kResultDenied = 5;
inline constexpr uint8_t kRoleControl = 0, kRoleBulk = 1;

enum class ConnectResult { kOk, kAbsent, kDenied, kFailed };

// Connects to the camera socket at path and checks that the camera runs as this user. The
// connection's sends and receives time out after kControlTimeoutMs, the connect too.
ConnectResult Connect(const std::string& path, int* fd);

// Makes every later send and receive on fd fail after timeoutMs without progress (0: wait
// as long as it takes).
bool SetTimeout(int fd, uint32_t timeoutMs);

// Sends one message of type `type` whose body is head followed by tail.
bool SendMessage(int fd, uint8_t type, const void* head, uint32_t headLength, const void* tail,
                 uint32_t tailLength);

// Receives the reply of type `type`: its result byte, then up to `capacity` payload bytes
// straight into `payload`. A reply larger than capacity, or of another type, is a protocol
// fault: false, and the connection must be dropped.
bool ReceiveReply(int fd, uint8_t type, uint8_t* result, void* payload, uint32_t capacity,
                  uint32_t* payloadLength);

// HELLO on a fresh connection; *result is the camera's answer.
bool Hello(int fd, uint8_t role, uint32_t tokenIn, uint8_t* result, uint32_t* tokenOut);

}  // namespace talcore::platform::vcam
