// Thin wrappers over the POSIX calls, retrying on EINTR.
#include "server/socket_io.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "server/wire.h"

namespace vcam::server {
namespace {

// Moves whole framed messages over stream sockets and lets a thread sleep on a connection and an
// eventfd together. ReadMessage calls ReadExact for the four prefix bytes and again for the body,
// so callers never see a partial recv. After Malformed only the prefix has been consumed, so the
// stream no longer stands at a message boundary.
bool ReadExact(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReadStatus ReadMessage(int fd, std::vector<uint8_t>& body) {
  uint8_t prefix[4];
  if (!ReadExact(fd, prefix, sizeof prefix)) return ReadStatus::Closed;
  const uint32_t length = static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                          static_cast<uint32_t>(prefix[2]) << 16 |
                          static_cast<uint32_t>(prefix[3]) << 24;
  // Checked before the resize, so a prefix out of range, such as 0, never sizes the buffer.
  if (!BodyLengthValid(length)) return ReadStatus::Malformed;
  body.resize(length);
  return ReadExact(fd, body.data(), length) ? ReadStatus::Ok : ReadStatus::Closed;
}

bool WriteAll(int fd, std::span<const std::span<const uint8_t>> parts) {
  for (std::span<const uint8_t> part : parts) {
    const uint8_t* data = part.data();
    size_t size = part.size();
    while (size > 0) {
      const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
  return true;
}

uid_t PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return static_cast<uid_t>(-1);
  }
  return credentials.uid;
}

WaitResult WaitOn(int fd, int wakeFd, std::chrono::steady_clock::time_point deadline) {
  // Once data is waiting on the connection, only a hang-up is news.
  short connectionEvents = POLLIN | POLLRDHUP;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    int timeout = -1;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      if (now >= deadline) return WaitResult::Deadline;
      // Rounded up because poll counts whole milliseconds: with 0.4 ms left, rounding down would
      // give a timeout of 0 and spin until the deadline.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      timeout = static_cast<int>(std::min<long long>(ms, INT_MAX));
    }
    pollfd fds[2] = {{fd, connectionEvents, 0}, {wakeFd, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitResult::Closed;
    // Tested before the wake-up, so Closed wins when both are ready, and the wake-up count then
    // stays undrained.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) return WaitResult::Closed;
    if (fds[0].revents & POLLIN) {
      uint8_t probe;
      const ssize_t n = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0) return WaitResult::Closed;
      // The peeked byte stays queued, so still asking for POLLIN would make every later poll
      // return at once.
      connectionEvents = POLLRDHUP;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Reading an eventfd resets its count to 0, so several Wake calls before this point merge
      // into one Woken.
      while (read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
      }
      return WaitResult::Woken;
    }
  }
}

void Wake(int wakeFd) {
  const uint64_t one = 1;
  while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

int MakeWakeFd() {
  return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

}  // namespace vcam::server
