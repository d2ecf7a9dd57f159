// The camera's sockets: the device socket that hosts open (a control connection that holds
// the camera, and bulk connections that read frames), and the operator socket. One thread per
// connection; the bulk pipe is one resource, so frames are produced and sent one at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "device/camera.h"
#include "device/usb_device.h"
#include "server/pacing.h"
#include "server/wire.h"

namespace vcam::server {

struct ServerOptions {
  std::string dir;
  std::string name = "vcam0";
  std::optional<double> linkBytesPerSecond = kDefaultLinkBytesPerSecond;
};

class Server {
 public:
  Server(device::Camera& camera, device::UsbDevice& usb, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Creates the folders and sockets (replacing a socket left by a camera that died) and
  // starts accepting. False with a message when the name is taken or a path cannot be made.
  bool Start(std::string* error);
  const std::string& SocketPath() const { return socketPath_; }

  // What `ctl unplug` asks for; the owner answers by calling Unplug.
  void SetUnplugRequest(std::function<void()> request) { unplugRequest_ = std::move(request); }

  // Closes every connection (pending reads fail), removes the sockets and waits for the
  // connection threads. Idempotent.
  void Unplug();

  bool HostHeld() const;

 private:
  struct Connection {
    int fd = -1;
    bool operatorChannel = false;
    bool bulk = false;
    uint32_t token = 0;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  bool Listen(const std::string& path, int* fd, std::string* error);
  void AcceptLoop();
  void PullPlug();
  void Spawn(int fd, bool operatorChannel);
  void Serve(Connection& c);
  bool HolderHungUp() const;  // with mutex_ held
  void ServeControl(Connection& c, std::vector<uint8_t>& body);
  void ServeBulk(Connection& c, std::vector<uint8_t>& body);
  bool ServeRead(Connection& c, const ReadRequest& read);
  void ServeOperator(Connection& c);
  bool SendReply(const Connection& c, MessageType type, bool ok, std::span<const uint8_t> payload);
  bool SendFrame(const Connection& c, std::span<const uint8_t> frame,
                 std::chrono::steady_clock::time_point lastByteDue);
  bool SendHelloReply(const Connection& c, uint8_t result, uint32_t token);
  bool Send(const Connection& c, std::span<const std::span<const uint8_t>> parts);
  uint32_t NewToken();
  void ReleaseHolder(uint32_t token);
  void WakeBulk();
  void Reap(bool all);

  device::Camera& camera_;
  device::UsbDevice& usb_;
  const ServerOptions options_;
  std::string socketPath_;
  std::string ctlPath_;
  int deviceListen_ = -1;
  int ctlListen_ = -1;
  int acceptWake_ = -1;
  std::thread acceptThread_;
  std::function<void()> unplugRequest_;
  std::atomic<bool> unplugged_{false};
  bool plugPulled_ = false;  // guarded by mutex_

  mutable std::mutex mutex_;  // connections_, holderToken_, tokenSource_, plugPulled_
  std::list<std::unique_ptr<Connection>> connections_;
  uint32_t holderToken_ = 0;
  std::condition_variable holderReleased_;  // holderToken_ went back to 0
  std::mt19937 tokenSource_;

  std::mutex bulkPipe_;  // pacer_ and the frame being sent
  FramePacer pacer_;
};

}  // namespace vcam::server
