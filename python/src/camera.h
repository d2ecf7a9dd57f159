// talcore.Camera: the one camera a process holds, its controls by name, stills and previews
// as arrays, and the automatic iris capture.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "errors.h"
#include "library_calls.h"
#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "setup/camera_setup.h"

namespace talcore_python {

using LibraryCamera = capture::OpenStatusCamera;

// Whether a Camera holds the library's camera; read with LibraryCalls() held.
bool AnyCameraOpen();

class Frames;

class Camera {
 public:
  Camera();  // opens the first camera, as the viewer starts it, on the iris camera
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Ends a running capture at its next check, then closes; called without the GIL.
  void Close();
  void CloseHeld();  // Close() with LibraryCalls() held
  bool Closed() const { return closed_; }
  // Set from the moment Close() is called: a running capture ends.
  bool Closing() const { return closing_; }

  // Runs `call(library, settings)` with the GIL released and no other call into the library
  // running. Error (status 1) once the camera is closed.
  template <typename Call>
  auto Run(Call&& call) {
    const WithoutGil released;
    const std::lock_guard<std::mutex> lock(LibraryCalls());
    if (closed_) throw StatusError("the camera is closed", OC_ERROR);
    return call(library_, settings_);
  }

  // Run() for a thread Python does not know, which holds no GIL: status 1 once the camera is
  // closed.
  template <typename Call>
  int32_t RunOffPython(Call&& call) {
    const std::lock_guard<std::mutex> lock(LibraryCalls());
    if (closed_) return OC_ERROR;
    return call(library_);
  }

  const capture::CameraIdentity& Identity() const { return link_.identity; }

  // The frames() iterator that is open (from its making until it ends or goes), if any: one at
  // a time reads the camera's stream. Read and written with the GIL held.
  Frames* OpenFrames() const { return frames_; }
  void SetOpenFrames(Frames* frames) { frames_ = frames; }

  // "iris" or "face"; selecting one applies that camera's settings.
  std::string Source() const;
  int32_t SourceId() const { return source_; }
  void SelectSource(const std::string& name);

 private:
  LibraryCamera library_;
  capture::CameraLink link_{library_, false, {}};
  capture::ViewerSettings settings_;  // the choices of both cameras, as the viewer starts
  std::atomic<bool> closed_{true};
  std::atomic<bool> closing_{false};
  Frames* frames_ = nullptr;
  std::atomic<int32_t> source_{capture::kIrisCamera};  // settings_.VideoSource, for reading
};

// Closes the camera a Camera holds, if any, waiting for the library's turn.
void CloseHeldCamera();

void DefineCamera(pybind11::module_& module);

}  // namespace talcore_python
