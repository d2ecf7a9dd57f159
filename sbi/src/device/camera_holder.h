// The camera as the service holds it: opened when a request needs it, as the viewer opens it
// (identity read, the iris camera's record applied), and closed (lights off) after a few idle
// seconds, so that the viewer and talctl can have it between captures. One lock covers every
// use; the status a discovery reports comes from trying to have the camera.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "setup/camera_info.h"
#include "setup/camera_setup.h"

namespace sbi::device {

inline constexpr std::chrono::milliseconds kIdleClose{3000};

enum class CameraState { kReady, kHeldElsewhere, kAbsent };

class CameraHolder {
 public:
  CameraHolder();
  ~CameraHolder();  // closes the camera
  CameraHolder(const CameraHolder&) = delete;
  CameraHolder& operator=(const CameraHolder&) = delete;

  // Held around every use of the camera and its settings.
  std::timed_mutex& Lock() { return lock_; }

  // With the lock held: the camera open and answering (one that stopped answering is closed
  // and opened again), or why not.
  CameraState Acquire();
  // With the lock held, after a use: the idle time starts now.
  void Release();

  capture::Camera& Camera() { return camera_; }
  capture::ViewerSettings& Settings() { return settings_; }
  // The camera's identity as last read; empty texts before it was ever opened.
  capture::CameraInfo LastInfo() const;

 private:
  void CloseWhenIdle();
  void CloseCamera();

  std::timed_mutex lock_;
  capture::OpenStatusCamera camera_;
  capture::CameraLink link_{camera_, false, {}};
  capture::ViewerSettings settings_;
  std::chrono::steady_clock::time_point lastUse_;

  mutable std::mutex infoLock_;
  capture::CameraInfo info_;

  std::mutex idleLock_;
  std::condition_variable idleWake_;
  bool ending_ = false;
  std::atomic<bool> open_{false};
  std::thread idleCloser_;
};

}  // namespace sbi::device
