// The device service: the routes of the standard's methods, the camera's status, and the
// rule that one capture or stream runs at a time (a capture takes the camera from a stream; a
// second of either is told Busy at once).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "device/camera_holder.h"
#include "http/server.h"
#include "options.h"
#include "protocol/answers.h"
#include "signing/jws.h"

namespace sbi {

class DeviceService {
 public:
  DeviceService(const Options& options, const signing::DeviceKeys& keys);

  void SetPort(uint16_t port) { port_ = port; }
  http::Answer Handle(const http::Request& request);
  // Ends a running capture or stream (a stream with its closing boundary) and waits, at most
  // `wait`, until it is over; every later one is refused.
  void Stop(std::chrono::milliseconds wait);

  // The methods served, for Allow headers and CORS preflights.
  static const std::string& Methods();

 private:
  http::Answer Discover(const std::string& body);
  http::Answer Info(const std::string& body);
  http::Answer Capture(const std::string& body);
  http::Answer AuthCapture(const std::string& body);
  http::Answer Stream(const std::string& body);

  // The camera's status now (trying to have it unless a capture or stream holds it) and its
  // identity as last read.
  protocol::DeviceFacts Facts();
  protocol::DeviceFacts FactsFor(device::CameraState state);
  bool Ending() const { return stopping_ || takeOver_; }

  struct Route {
    const char* method;
    const char* path;
    http::Answer (DeviceService::*serve)(const std::string& body);
  };
  static const Route kRoutes[];

  const Options& options_;
  const signing::DeviceKeys& keys_;
  signing::JwsSigner signer_;
  std::atomic<uint16_t> port_{0};
  device::CameraHolder holder_;
  std::atomic<bool> capturing_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> takeOver_{false};  // a capture waits for the stream's camera
  std::atomic<bool> stopping_{false};
};

}  // namespace sbi
