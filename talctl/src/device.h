// The camera as talctl holds it for one command: the capture layer's way to the library, which
// remembers why an open failed and closes the camera (lights off) when the command ends. A
// camera that does not answer its closing within a second ends talctl there (exit status 1),
// so that one silent camera costs a command one exchange's 5 s, not two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "setup/camera_setup.h"

namespace talctl {

class Device : public capture::Camera {
 public:
  ~Device() override;
  // The camera of the serial number WantSerial named, or the first the library can open.
  int32_t Open() override;
  int32_t OpenStatus() const { return openStatus_; }
  // Why the open failed, beyond the library's status; empty when that says it all.
  std::string OpenProblem() const;

 private:
  int32_t openStatus_ = OC_ERROR;
  bool open_ = false;
  std::vector<std::string> otherSerials_;  // of the cameras passed over for the one wanted
};

// Every command's camera is the one with this serial number (--serial), not the first found.
void WantSerial(const std::string& serial);

// Opens the camera and selects the camera `source` (0 iris, 1 face); 0, or 1 after printing
// why.
int OpenOn(Device& device, int32_t source);

// Opens the camera as the viewer starts it (the sensor limits into `settings`, the identity
// into `identity` when given), then applies the record of settings.VideoSource, so that the
// camera makes the picture the viewer shows; 0, or 1 after printing why.
int OpenAsViewer(Device& device, capture::ViewerSettings& settings,
                 capture::CameraIdentity* identity = nullptr);

// Ends a command's waits early on SIGINT and SIGTERM, so the camera is still closed.
void CatchStopSignals();
bool StopRequested();

}  // namespace talctl
