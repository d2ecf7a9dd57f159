// Opening and closing the camera for a command.
#include "device.h"

#include <signal.h>

#include "output.h"

namespace talctl {

namespace {

// Opens the camera for a command, closes it when the Device is destroyed, and turns stop signals
// into a flag that loops can poll. The handler only sets this flag; volatile sig_atomic_t is a
// type a signal handler may write.
volatile sig_atomic_t stopRequested = 0;

void OnStopSignal(int) {
  stopRequested = 1;
}

}  // namespace

Device::~Device() {
  // Skipped when Open failed or was never called.
  if (open_) Camera::Close();
}

int32_t Device::Open() {
  openStatus_ = Camera::Open();
  open_ = openStatus_ == OC_SUCCESS;
  return openStatus_;
}

int OpenOn(Device& device, int32_t source) {
  if (device.Open() != OC_SUCCESS) return Failure("cannot open the camera", device.OpenStatus());
  // If this fails the camera is already open; the caller's Device closes it on destruction.
  const int32_t status = device.SetControl(OC_CONTROL_VIDEO_SOURCE, source);
  if (status != OC_SUCCESS) return Failure("cannot select the camera", status);
  return 0;
}

int OpenAsViewer(Device& device, capture::ViewerSettings& settings,
                 capture::CameraIdentity* identity) {
  capture::CameraLink link{device, false, {}};
  if (capture::StartCamera(link, settings) != 0)
    return Failure("cannot open the camera", device.OpenStatus());
  // Copied only after a successful start, so a failed one leaves the caller's identity alone.
  if (identity) *identity = link.identity;
  capture::ApplyCameraSettings(device, settings);
  return 0;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;  // the library's reads and waits go on; the loops look at the flag
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
  return stopRequested != 0;
}

}  // namespace talctl
