// Byte layouts as docs/vcam-protocol.md gives them: u32 little-endian length, type byte, body.
#include "vcam_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vcamtest {
namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A stream socket may hand over a message in pieces, so this loops until `size` bytes are in.
// False means an error or that the peer closed first; `data` may then be partly filled.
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

VcamClient::~VcamClient() {
  Close();
}

bool VcamClient::Connect(const std::string& path) {
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, the longest path accepted
  // has 107 characters.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

// Ends the sending side first, then discards what still arrives until the peer closes its end, so
// the peer has normally let go by the time this returns. The 5 seconds limit each wait for data,
// not the whole drain. Without a connection it does nothing.
void VcamClient::Close() {
  if (fd_ < 0) return;
  shutdown(fd_, SHUT_WR);
  uint8_t buffer[65536];
  while (Readable(5000) && recv(fd_, buffer, sizeof buffer, 0) > 0) {
  }
  close(fd_);
  fd_ = -1;
}

// Cuts both directions but keeps the descriptor, which Close() still has to release.
void VcamClient::Shutdown() {
  shutdown(fd_, SHUT_RDWR);
}

bool VcamClient::SendBytes(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would
    // end the test process.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// The prefix counts the type byte but not itself: the 6-byte body from SendRead() goes out as 10
// bytes, starting 06 00 00 00.
bool VcamClient::SendBody(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> message;
  Put32(message, static_cast<uint32_t>(body.size()));
  message.insert(message.end(), body.begin(), body.end());
  return SendBytes(message);
}

Reply VcamClient::Receive() {
  Reply reply;
  uint8_t prefix[4];
  if (!ReadExact(fd_, prefix, 4)) return reply;
  const uint32_t length = static_cast<uint32_t>(prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                                static_cast<uint32_t>(prefix[3]) << 24);
  // A reply carries at least its type and result bytes. A shorter one counts as not received, just
  // like a lost connection.
  if (length < 2) return reply;
  std::vector<uint8_t> body(length);
  if (!ReadExact(fd_, body.data(), length)) return reply;
  reply.received = true;
  reply.type = body[0];
  reply.result = body[1];
  reply.data.assign(body.begin() + 2, body.end());
  return reply;
}

// Returns the camera's result byte, or 0xFF when no well-formed answer came. `tokenOut` is written
// for any well-formed answer, even one with a nonzero result.
uint8_t VcamClient::Hello(uint8_t role, uint32_t token, uint32_t* tokenOut, uint32_t magic,
                          uint16_t version) {
  std::vector<uint8_t> body{0x01};
  Put32(body, magic);
  Put16(body, version);
  body.push_back(role);
  Put32(body, token);
  if (!SendBody(body)) return 0xFF;
  const Reply reply = Receive();
  if (!reply.received || reply.type != 0x81 || reply.data.size() != 4) return 0xFF;
  if (tokenOut != nullptr) {
    *tokenOut = static_cast<uint32_t>(reply.data[0] | reply.data[1] << 8 | reply.data[2] << 16 |
                                      static_cast<uint32_t>(reply.data[3]) << 24);
  }
  return reply.result;
}

Reply VcamClient::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                          uint16_t length, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body{0x02, requestType, request};
  Put16(body, value);
  Put16(body, index);
  Put16(body, length);
  body.insert(body.end(), data.begin(), data.end());
  if (!SendBody(body)) return {};
  return Receive();
}

Reply VcamClient::Ioctl(uint32_t code, uint32_t capacity, const std::vector<uint8_t>& input) {
  std::vector<uint8_t> body{0x03};
  Put32(body, code);
  Put32(body, capacity);
  body.insert(body.end(), input.begin(), input.end());
  if (!SendBody(body)) return {};
  return Receive();
}

// Does not wait for the answer. Replies are matched to requests by order alone, so fetch this one
// with Receive() before sending another request that expects its own.
bool VcamClient::SendRead(uint32_t length, uint8_t endpoint) {
  std::vector<uint8_t> body{0x04, endpoint};
  Put32(body, length);
  return SendBody(body);
}

Reply VcamClient::Read(uint32_t length, uint8_t endpoint) {
  if (!SendRead(length, endpoint)) return {};
  return Receive();
}

// Also true when the peer has closed, since poll reports a hangup too; only the following recv
// tells data from the end.
bool VcamClient::Readable(int waitMs) {
  pollfd fd{fd_, POLLIN, 0};
  return poll(&fd, 1, waitMs) > 0;
}

// The register number travels in the index field and its value comes back low byte first: 34 12
// reads as 0x1234.
std::optional<uint16_t> VcamClient::ReadRegister(uint16_t reg) {
  const Reply reply = Control(0xC0, 0x61, 0, reg, 2);
  if (!reply.received || reply.result != 0 || reply.data.size() != 2) return std::nullopt;
  return static_cast<uint16_t>(reply.data[0] | reply.data[1] << 8);
}

bool VcamClient::WriteRegister(uint16_t reg, uint16_t value) {
  const Reply reply = Control(0x40, 0x60, value, reg, 0);
  return reply.received && reply.result == 0;
}

bool VcamClient::WriteBlock(uint16_t reg, const std::vector<uint8_t>& data) {
  const Reply reply = Control(0x40, 0x60, 0, reg, static_cast<uint16_t>(data.size()), data);
  return reply.received && reply.result == 0;
}

// Control goes first because its Hello yields the token that the bulk connection must present.
// After a failure, connections already made stay open until closed or destroyed.
bool Host::Open(const std::string& path) {
  if (!control.Connect(path) || control.Hello(0, 0, &token) != 0) return false;
  return bulk.Connect(path) && bulk.Hello(1, token) == 0;
}

}  // namespace vcamtest

namespace vcamtest {

bool Host::Program(const Window& w) {
  const uint16_t writes[][2] = {{29, w.windowWidth},  {30, w.windowHeight}, {27, w.sourceWidth},
                                {28, w.sourceHeight}, {31, w.aoiX},         {32, w.aoiY},
                                {17, w.flip},         {19, w.mirror}};
  // Stops at the first refused write, and the registers written before it keep their new values.
  for (const auto& [reg, value] : writes) {
    if (!control.WriteRegister(reg, value)) return false;
  }
  return true;
}

// The register write goes over the control connection and the image comes back over the bulk one.
// An empty vector stands for a failure of either.
std::vector<uint8_t> Host::Still(uint32_t length) {
  if (!control.WriteRegister(6, 2)) return {};
  const Reply reply = bulk.Read(length);
  if (!reply.received || reply.type != 0x84 || reply.result != 0) return {};
  return reply.data;
}

}  // namespace vcamtest
