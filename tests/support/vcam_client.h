// A host written from the wire protocol document alone: it frames messages, sends setup
// packets and I/O controls and reads frames, so the camera's tests check the camera against
// the document rather than against the camera's own encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vcamtest {

struct Reply {
  bool received = false;  // false when the camera closed the connection
  uint8_t type = 0;
  uint8_t result = 0;
  std::vector<uint8_t> data;
};

class VcamClient {
 public:
  VcamClient() = default;
  ~VcamClient();
  VcamClient(const VcamClient&) = delete;
  VcamClient& operator=(const VcamClient&) = delete;

  bool Connect(const std::string& path);
  // Closes the way a careful host does: it stops sending and reads to the end, so the
  // camera has let go of it when Close returns.
  void Close();
  void Shutdown();  // what a host does to cancel a waiting read
  int Fd() const { return fd_; }

  // HELLO; the reply's result, and the token through `token`.
  uint8_t Hello(uint8_t role, uint32_t token, uint32_t* tokenOut = nullptr,
                uint32_t magic = 0x4356524F, uint16_t version = 1);

  Reply Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                uint16_t length, const std::vector<uint8_t>& data = {});
  Reply Ioctl(uint32_t code, uint32_t capacity, const std::vector<uint8_t>& input);
  Reply Read(uint32_t length, uint8_t endpoint = 0x81);

  // Register conveniences over WinUSB-style control transfers.
  std::optional<uint16_t> ReadRegister(uint16_t reg);
  bool WriteRegister(uint16_t reg, uint16_t value);
  bool WriteBlock(uint16_t reg, const std::vector<uint8_t>& data);

  // Whether anything (a reply, or the end of the connection) arrives within `waitMs`.
  bool Readable(int waitMs);
  // Sends a READ without waiting for its reply.
  bool SendRead(uint32_t length, uint8_t endpoint = 0x81);

  // Raw framing, for malformed-input tests.
  bool SendBody(const std::vector<uint8_t>& body);
  bool SendBytes(const std::vector<uint8_t>& bytes);
  Reply Receive();

 private:
  int fd_ = -1;
};

// A sensor readout as the host programs it.
struct Window {
  uint16_t sourceWidth = 0, sourceHeight = 0;
  uint16_t windowWidth = 0, windowHeight = 0;
  uint16_t aoiX = 0, aoiY = 0;
  bool flip = false, mirror = false;
};

// A host holding the camera: control connection plus bulk connection.
struct Host {
  VcamClient control;
  VcamClient bulk;
  uint32_t token = 0;
  // Opens both connections; false when the camera refused either.
  bool Open(const std::string& path);
  // Writes the geometry registers in the order a stream start does, then flip and mirror.
  bool Program(const Window& window);
  // Switches to single frames and reads one frame of at most `length` bytes.
  std::vector<uint8_t> Still(uint32_t length);
};

}  // namespace vcamtest
