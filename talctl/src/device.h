// The camera as talctl holds it for one command: the viewer's way to the library, which
// remembers why an open failed and closes the camera (lights off) when the command ends.
#pragma once

#include <cstdint>

#include "camera.h"
#include "camera_setup.h"
#include "viewer_settings.h"

namespace talctl {

class Device : public talmira::Camera {
 public:
  ~Device() override;
  int32_t Open() override;
  int32_t OpenStatus() const { return openStatus_; }

 private:
  int32_t openStatus_ = OC_ERROR;
  bool open_ = false;
};

// Opens the camera and selects the camera `source` (0 iris, 1 face); 0, or 1 after printing
// why.
int OpenOn(Device& device, int32_t source);

// Opens the camera as the viewer starts it (the sensor limits into `settings`, the identity
// into `identity` when given), then applies the record of settings.VideoSource, so that the
// camera makes the picture the viewer shows; 0, or 1 after printing why.
int OpenAsViewer(Device& device, talmira::ViewerSettings& settings,
                 talmira::CameraIdentity* identity = nullptr);

// Ends a command's waits early on SIGINT and SIGTERM, so the camera is still closed.
void CatchStopSignals();
bool StopRequested();

}  // namespace talctl
