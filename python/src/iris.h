// Camera.capture_iris and its result, talcore.IrisCapture.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <string>

#include "pictures.h"
#include "talcore.h"

namespace talcore_python {

class Camera;

// One eye of a capture: its picture as the library cut it (bottom-up rows, which the writers
// take) and as Python reads it, and what the library found.
struct CapturedEye {
  bool present = false;
  Picture picture;
  EyeResult result{};
  std::chrono::system_clock::time_point taken;
};

struct IrisCapture {
  CapturedEye right;
  CapturedEye left;
  bool complete = false;  // every wanted eye was cut before the time was up
};

IrisCapture CaptureIris(Camera& camera, const std::string& eyes, double timeout);

void DefineIris(pybind11::module_& module);

}  // namespace talcore_python
