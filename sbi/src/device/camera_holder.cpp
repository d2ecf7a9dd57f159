// Opening on demand and closing when idle.
#include "device/camera_holder.h"

namespace sbi::device {

namespace {

// With kIdleClose at 3000 ms, an unused camera closes roughly 3.0 to 3.25 s after its last use,
// later if the lock is held at that check.
constexpr std::chrono::milliseconds kIdleCheck{250};

}  // namespace

// The thread is the last member declared, so the locks and flags it reads exist before it starts.
CameraHolder::CameraHolder() : idleCloser_([this] { CloseWhenIdle(); }) {}

CameraHolder::~CameraHolder() {
  {
    // Set under the lock the closer waits with, so the wake cannot fall between its test of
    // ending_ and its sleep.
    const std::lock_guard<std::mutex> guard(idleLock_);
    ending_ = true;
  }
  idleWake_.notify_all();
  idleCloser_.join();
  const std::lock_guard<std::timed_mutex> guard(lock_);
  CloseCamera();
}

CameraState CameraHolder::Acquire() {
  if (link_.open) {
    int32_t firmware = 0;  // a register read: a camera that is gone fails it at once
    if (camera_.GetControl(OC_CONTROL_FIRMWARE_VERSION, &firmware, sizeof firmware) == OC_SUCCESS)
      return CameraState::kReady;
    // Clears link_.open, so the code below opens the camera afresh with default settings.
    CloseCamera();
  }
  settings_ = capture::ViewerSettings{};
  if (capture::StartCamera(link_, settings_) != 0)
    return camera_.openStatus == OC_ERR_ACCESS ? CameraState::kHeldElsewhere : CameraState::kAbsent;
  // Mirrors link_.open as an atomic, which the closer may read without holding lock_.
  open_ = true;
  lastUse_ = std::chrono::steady_clock::now();
  capture::ApplyCameraSettings(camera_, settings_);
  const capture::CameraInfo info = capture::DescribeCamera(camera_, link_.identity, settings_);
  const std::lock_guard<std::mutex> guard(infoLock_);
  info_ = info;
  return CameraState::kReady;
}

void CameraHolder::Release() {
  lastUse_ = std::chrono::steady_clock::now();
}

capture::CameraInfo CameraHolder::LastInfo() const {
  const std::lock_guard<std::mutex> guard(infoLock_);
  return info_;
}

void CameraHolder::CloseCamera() {
  if (!link_.open) return;
  camera_.Close();
  link_.open = false;
  open_ = false;
}

void CameraHolder::CloseWhenIdle() {
  std::unique_lock<std::mutex> idle(idleLock_);
  while (!idleWake_.wait_for(idle, kIdleCheck, [this] { return ending_; })) {
    if (!open_) continue;
    // A held lock means the camera is in use, so this round is skipped; lastUse_ is read only once
    // the lock is owned.
    std::unique_lock<std::timed_mutex> use(lock_, std::try_to_lock);
    if (use.owns_lock() && std::chrono::steady_clock::now() - lastUse_ >= kIdleClose) CloseCamera();
  }
}

}  // namespace sbi::device
