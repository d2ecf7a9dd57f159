// Blocking socket I/O for the virtual-camera wire protocol. Sends use MSG_NOSIGNAL: a camera
// that went away must fail the call, not kill the host with SIGPIPE.
#include "platform/vcam_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace talcore::platform::vcam {

namespace {

bool SendAll(int fd, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, void* data, size_t length) {
  auto* p = static_cast<uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

bool SetTimeout(int fd, uint32_t timeoutMs) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeoutMs / 1000);
  limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

ConnectResult Connect(const std::string& path, int* fd) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return ConnectResult::kAbsent;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return ConnectResult::kFailed;
  // A frozen camera stops accepting; its backlog fills and a connect would wait for it.
  if (!SetTimeout(s, kControlTimeoutMs)) {
    ::close(s);
    return ConnectResult::kFailed;
  }
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(s);
    if (error == EACCES || error == EPERM) return ConnectResult::kDenied;
    if (error == ENOENT || error == ECONNREFUSED || error == ENOTSOCK) {
      return ConnectResult::kAbsent;
    }
    return ConnectResult::kFailed;
  }
  // Only a camera run by this user may stand behind the socket.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ::close(s);
    return ConnectResult::kDenied;
  }
  *fd = s;
  return ConnectResult::kOk;
}

bool SendMessage(int fd, uint8_t type, const void* head, uint32_t headLength, const void* tail,
                 uint32_t tailLength) {
  uint8_t prefix[5];
  PutLe32(prefix, 1 + headLength + tailLength);
  prefix[4] = type;
  return SendAll(fd, prefix, sizeof prefix) && SendAll(fd, head, headLength) &&
         SendAll(fd, tail, tailLength);
}

bool ReceiveReply(int fd, uint8_t type, uint8_t* result, void* payload, uint32_t capacity,
                  uint32_t* payloadLength) {
  uint8_t prefix[6];
  if (!ReceiveAll(fd, prefix, sizeof prefix)) return false;
  const uint32_t length = GetLe32(prefix);
  if (length < 2 || prefix[4] != type || length - 2 > capacity) return false;
  if (!ReceiveAll(fd, payload, length - 2)) return false;
  *result = prefix[5];
  *payloadLength = length - 2;
  return true;
}

bool Hello(int fd, uint8_t role, uint32_t tokenIn, uint8_t* result, uint32_t* tokenOut) {
  uint8_t body[11];
  PutLe32(body, kMagic);
  body[4] = kVersion & 0xFF;
  body[5] = kVersion >> 8;
  body[6] = role;
  PutLe32(body + 7, tokenIn);
  uint8_t reply[4];
  uint32_t got = 0;
  if (!SendMessage(fd, kHello, body, sizeof body, nullptr, 0) ||
      !ReceiveReply(fd, kHello | kReplyBit, result, reply, sizeof reply, &got)) {
    return false;
  }
  *tokenOut = got == 4 ? GetLe32(reply) : 0;
  return true;
}

}  // namespace talcore::platform::vcam
