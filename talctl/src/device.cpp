// Opening and closing the camera for a command.
#include "device.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "camera_holders.h"
#include "output.h"
#include "setup/device_folder.h"

namespace talctl {

namespace {

// How long a command waits for the camera to be closed. A camera that answers closes in
// milliseconds; one that stopped answering has already cost the command the library's 5 s
// for the exchange that found it silent, and waiting out another exchange for its closing
// requests would double that. The first of them (lights off) has been sent by then; a camera
// that does not answer it is lost to the library, which sends it nothing more.
constexpr auto kCloseWait = std::chrono::seconds(1);

volatile sig_atomic_t stopRequested = 0;
std::optional<std::string> wantedSerial;

void OnStopSignal(int) {
  stopRequested = 1;
}

}  // namespace

Device::~Device() {
  if (!open_) return;
  std::packaged_task<int32_t()> close([this] { return Camera::Close(); });
  std::future<int32_t> closed = close.get_future();
  std::thread closing(std::move(close));
  if (closed.wait_for(kCloseWait) == std::future_status::ready) {
    closing.join();
    return;
  }
  // The closing thread is inside the library and cannot be waited for: the process ends here,
  // without running anything that could pull the library's state from under it.
  if (!FailureReported()) Problem("the camera did not answer its closing within 1 s");
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

int32_t Device::Open() {
  openStatus_ = wantedSerial ? OpenBySerial(
                                   *wantedSerial, [this] { return Camera::Open(); }, otherSerials_)
                             : Camera::Open();
  open_ = openStatus_ == OC_SUCCESS;
  return openStatus_;
}

namespace {

// The open's failure, with what the library's status leaves unsaid.
int OpenFailure(const Device& device) {
  return Failure("cannot open the camera", device.OpenStatus(), device.OpenProblem());
}

}  // namespace

std::string Device::OpenProblem() const {
  if (openStatus_ != OC_ERR_NO_DEVICE) return {};
  if (const std::string refusal = capture::DeviceFolderRefusal(); !refusal.empty()) return refusal;
  if (!wantedSerial) return {};
  std::string seen;
  for (const std::string& serial : otherSerials_) seen += (seen.empty() ? "" : ", ") + serial;
  return "no camera has the serial number " + *wantedSerial +
         (seen.empty() ? "" : " (the library sees " + seen + ")");
}

void WantSerial(const std::string& serial) {
  wantedSerial = serial;
}

int OpenOn(Device& device, int32_t source) {
  if (device.Open() != OC_SUCCESS) return OpenFailure(device);
  const int32_t status = device.SetControl(OC_CONTROL_VIDEO_SOURCE, source);
  if (status != OC_SUCCESS) return Failure("cannot select the camera", status);
  return 0;
}

int OpenAsViewer(Device& device, capture::ViewerSettings& settings,
                 capture::CameraIdentity* identity) {
  capture::CameraLink link{device, false, {}};
  if (capture::StartCamera(link, settings) != 0) return OpenFailure(device);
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
