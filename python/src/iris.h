// Camera.capture_iris and its result, talcore.IrisCapture.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <string>
#include <vector>

#include "pictures.h"
#include "quality/iris_quality.h"
#include "records/eye_record.h"
#include "talcore.h"

namespace talcore_python {

class Camera;

// One eye of a capture: its picture as the library cut it (bottom-up rows, which the writers
// and the record take) and as Python reads it, and what the library found.
struct CapturedEye {
  bool present = false;
  std::vector<uint8_t> rows;  // as the library cut it
  Picture picture;
  EyeResult result{};
  std::chrono::system_clock::time_point taken;
  int32_t distance = 0;  // the subject's, in millimetres, when its strip was taken
  capture::IrisQuality quality;
};

struct IrisCapture {
  CapturedEye right;
  CapturedEye left;
  bool complete = false;        // every wanted eye was cut before the time was up
  std::vector<uint8_t> record;  // the standard iris record of the cut eyes
};

IrisCapture CaptureIris(Camera& camera, const std::string& eyes, double timeout,
                        const std::string& recordType, const std::string& recordFormat);

void DefineIris(pybind11::module_& module);

}  // namespace talcore_python
