// talcore.Camera: the one camera a process holds, its controls by name, stills and previews
// as arrays, and the automatic iris capture.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "setup/camera_setup.h"

namespace talcore_python {

// The library's exports, remembering why the last open failed.
class LibraryCamera : public capture::Camera {
 public:
  int32_t Open() override {
    openStatus = capture::Camera::Open();
    return openStatus;
  }
  int32_t openStatus = OC_ERROR;
};

class Camera {
 public:
  Camera();  // opens the first camera, as the viewer starts it, on the iris camera
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  void Close();
  bool Closed() const { return !link_.open; }

  // What the camera and its user's choices are now; Error (status 1) once closed.
  LibraryCamera& Library();
  capture::ViewerSettings& Settings() { return settings_; }
  const capture::CameraIdentity& Identity() const { return link_.identity; }

  // "iris" or "face"; selecting one applies that camera's settings.
  std::string Source() const;
  void SelectSource(const std::string& name);

 private:
  LibraryCamera library_;
  capture::CameraLink link_{library_, false, {}};
  capture::ViewerSettings settings_;
};

void DefineCamera(pybind11::module_& module);

}  // namespace talcore_python
