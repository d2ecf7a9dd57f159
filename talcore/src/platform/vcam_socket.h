// Socket plumbing for the virtual-camera provider: connecting with a peer check, and the
// length-prefixed message framing of the wire protocol, each exchange within one deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace talcore::platform::vcam {

inline constexpr uint32_t kMagic = 0x4356524F;  // "ORVC"
inline constexpr uint16_t kVersion = 1;
inline constexpr uint8_t kHello = 0x01, kControl = 0x02, kIoctl = 0x03, kRead = 0x04;
inline constexpr uint8_t kReplyBit = 0x80;
inline constexpr uint8_t kResultOk = 0, kResultStall = 1, kResultDenied = 5;
inline constexpr uint8_t kRoleControl = 0, kRoleBulk = 1;

// The moment by which a whole exchange must be over. Every send and receive of the exchange
// waits only for what is left of it, so a camera that answers a byte at a time cannot stretch
// the exchange past it.
class Deadline {
 public:
  // timeoutMs from now; 0: no deadline.
  explicit Deadline(uint32_t timeoutMs);
  // What is left, as poll takes it: -1 without a deadline, 0 once it has passed.
  int RemainingMs() const;

 private:
  bool bounded_;
  std::chrono::steady_clock::time_point at_;
};

enum class ConnectResult { kOk, kAbsent, kDenied, kFailed };

// Connects to the camera socket at path and checks that the camera runs as this user. A
// socket outside a private device folder (see IsPrivateFolder) counts as absent: nothing in it
// is reached.
ConnectResult Connect(const std::string& path, const Deadline& deadline, int* fd);

// The send and receive calls fail with errno ETIMEDOUT once the deadline has passed, and with
// whatever the socket says otherwise (a shutdown from another thread ends them at once).

// Sends one message of type `type` whose body is head followed by tail.
bool SendMessage(int fd, uint8_t type, const void* head, uint32_t headLength, const void* tail,
                 uint32_t tailLength, const Deadline& deadline);

// Receives the reply of type `type`: its result byte, then up to `capacity` payload bytes
// straight into `payload`. A reply larger than capacity, or of another type, is a protocol
// fault: false, and the connection must be dropped.
bool ReceiveReply(int fd, uint8_t type, uint8_t* result, void* payload, uint32_t capacity,
                  uint32_t* payloadLength, const Deadline& deadline);

// HELLO on a fresh connection; *result is the camera's answer.
bool Hello(int fd, uint8_t role, uint32_t tokenIn, uint8_t* result, uint32_t* tokenOut,
           const Deadline& deadline);

}  // namespace talcore::platform::vcam
