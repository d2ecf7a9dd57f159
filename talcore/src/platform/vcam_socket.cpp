// Socket I/O for the virtual-camera wire protocol. Calls never block: when the socket is not
// ready, a poll waits for it, for no longer than what is left of the exchange's deadline. Sends use
// MSG_NOSIGNAL: a camera that went away must fail the call, not kill the host with SIGPIPE.
#include "platform/vcam_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/device_folder.h"

namespace talcore::platform::vcam {

namespace {

// Waits until fd is ready for `events`; false with errno ETIMEDOUT once the deadline passed.
bool WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    const int left = deadline.RemainingMs();
    if (left == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, left);
    if (ready > 0) return true;  // ready, or an error or hang-up the next call reports
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Sends or receives (as `transfer` does, without blocking) all `length` bytes, waiting for
// the socket in between for no longer than the deadline leaves.
template <typename Transfer>
bool TransferAll(int fd, short events, Transfer transfer, size_t length, const Deadline& deadline) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = transfer(done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return false;
    } else if (errno != EINTR && !WaitFor(fd, events, deadline)) {
      return false;
    }
  }
  return true;
}

bool SendAll(int fd, const void* data, size_t length, const Deadline& deadline) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return TransferAll(
      fd, POLLOUT,
      [&](size_t at, size_t left) {
        return ::send(fd, bytes + at, left, MSG_NOSIGNAL | MSG_DONTWAIT);
      },
      length, deadline);
}

bool ReceiveAll(int fd, void* data, size_t length, const Deadline& deadline) {
  auto* bytes = static_cast<uint8_t*>(data);
  return TransferAll(
      fd, POLLIN,
      [&](size_t at, size_t left) { return ::recv(fd, bytes + at, left, MSG_DONTWAIT); }, length,
      deadline);
}

void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

Deadline::Deadline(uint32_t timeoutMs)
    : bounded_(timeoutMs != 0),
      at_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}

int Deadline::RemainingMs() const {
  if (!bounded_) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

ConnectResult Connect(const std::string& path, const Deadline& deadline, int* fd) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return ConnectResult::kAbsent;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (!InPrivateFolders(path)) return ConnectResult::kAbsent;

  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return ConnectResult::kFailed;
  // A frozen camera stops accepting; its backlog fills and a connect waits for room, for as
  // long as the send time-out lets it: what is left of the deadline.
  const int left = deadline.RemainingMs();
  timeval limit{};
  limit.tv_sec = left / 1000;
  limit.tv_usec = static_cast<suseconds_t>(left % 1000) * 1000;
  if (left == 0 ||
      (left > 0 && ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)) {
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
                 uint32_t tailLength, const Deadline& deadline) {
  uint8_t prefix[5];
  PutLe32(prefix, 1 + headLength + tailLength);
  prefix[4] = type;
  return SendAll(fd, prefix, sizeof prefix, deadline) && SendAll(fd, head, headLength, deadline) &&
         SendAll(fd, tail, tailLength, deadline);
}

bool ReceiveReply(int fd, uint8_t type, uint8_t* result, void* payload, uint32_t capacity,
                  uint32_t* payloadLength, const Deadline& deadline) {
  uint8_t prefix[6];
  if (!ReceiveAll(fd, prefix, sizeof prefix, deadline)) return false;
  const uint32_t length = GetLe32(prefix);
  if (length < 2 || prefix[4] != type || length - 2 > capacity) return false;
  if (!ReceiveAll(fd, payload, length - 2, deadline)) return false;
  *result = prefix[5];
  *payloadLength = length - 2;
  return true;
}

bool Hello(int fd, uint8_t role, uint32_t tokenIn, uint8_t* result, uint32_t* tokenOut,
           const Deadline& deadline) {
  uint8_t body[11];
  PutLe32(body, kMagic);
  body[4] = kVersion & 0xFF;
  body[5] = kVersion >> 8;
  body[6] = role;
  PutLe32(body + 7, tokenIn);
  uint8_t reply[4];
  uint32_t got = 0;
  if (!SendMessage(fd, kHello, body, sizeof body, nullptr, 0, deadline) ||
      !ReceiveReply(fd, kHello | kReplyBit, result, reply, sizeof reply, &got, deadline)) {
    return false;
  }
  *tokenOut = got == 4 ? GetLe32(reply) : 0;
  return true;
}

}  // namespace talcore::platform::vcam
