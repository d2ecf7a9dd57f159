// The automatic iris capture, its pictures and files.
#include "iris.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "camera.h"
#include "errors.h"
#include "files/still_files.h"
#include "stills/iris_acquisition.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace talcore_python {

namespace {

const PixelFormat& Gray8() {
  return FindPixelFormat("gray8", "format", false);
}

int32_t EyeBitsFor(const std::string& eyes) {
  if (eyes == "both") return capture::kBothEyes;
  if (eyes == "right") return capture::kRightEyeBit;
  if (eyes == "left") return capture::kLeftEyeBit;
  throw py::value_error("eyes must be 'both', 'right' or 'left', not '" + eyes + "'");
}

py::object Array(const CapturedEye& eye) {
  return eye.present ? py::object(eye.picture.array) : py::object(py::none());
}

py::object Figures(const CapturedEye& eye) {
  if (!eye.present) return py::none();
  const EyeResult& r = eye.result;
  return py::dict("distance_score"_a = r.DistanceScore,
                  "saturation_percent"_a = r.SaturationPercent, "dynamic_range"_a = r.DynamicRange,
                  "mean_level"_a = r.MeanLevel, "usable_range"_a = r.UsableRange,
                  "pupil_radius"_a = r.PupilRadius, "iris_radius"_a = r.IrisRadius,
                  "pupil"_a = py::make_tuple(r.PupilX, r.PupilY),
                  "crop"_a = py::make_tuple(r.CropX, r.CropY));
}

// Writes each cut eye as talctl iris does: "Iris_<time>_Right.bmp" and "_Left.bmp" in `folder`.
py::list Save(const IrisCapture& capture, const std::string& folder) {
  struct stat info;
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw py::value_error("folder '" + folder + "' is not a folder");
  const std::string prefix = folder + (folder.back() == '/' ? "" : "/") + "Iris";
  capture::Camera writer;  // the library's file writers need no open camera
  py::list paths;
  for (const capture::EyeSide& side : capture::kEyeSides) {
    const CapturedEye& eye = side.Right() ? capture.right : capture.left;
    if (!eye.present) continue;
    const std::string stamp =
        capture::FormatTimeStamp(std::chrono::system_clock::to_time_t(eye.taken));
    const capture::SavedFile file =
        capture::SaveIrisPicture(writer, prefix, stamp, side.suffix, eye.picture.bits);
    if (file.status != 0)
      throw StatusError(
          "cannot write " + file.path + " (system error " + std::to_string(file.status) + ")",
          file.status);
    paths.append(file.path);
  }
  return paths;
}

}  // namespace

IrisCapture CaptureIris(Camera& camera, const std::string& eyes, double timeout) {
  const int32_t wanted = EyeBitsFor(eyes);
  if (!std::isfinite(timeout) || timeout <= 0)
    throw py::value_error("timeout must be a positive number of seconds");
  if (camera.Source() != "iris") camera.SelectSource("iris");
  LibraryCamera& library = camera.Library();

  IrisCapture result;
  for (CapturedEye* eye : {&result.right, &result.left})
    eye->picture = NewPicture(Gray8(), capture::kIrisWidth, capture::kIrisHeight);

  capture::IrisAcquisition acquisition(library, camera.Settings());
  if (!acquisition.Ready()) throw StatusError("no memory for the iris pictures", OC_ERROR);
  bool interrupted = false;
  capture::AcquisitionHooks hooks;
  hooks.stop = [&interrupted] {
    if (interrupted) return true;
    py::gil_scoped_acquire acquire;
    interrupted = PyErr_CheckSignals() != 0;  // leaves KeyboardInterrupt set for the caller
    return interrupted;
  };
  hooks.eye = [&result](const capture::CutEye& cut) {
    CapturedEye& eye = cut.side.Right() ? result.right : result.left;
    std::memcpy(eye.picture.bits, cut.picture, capture::kIrisImageBytes);
    eye.result = cut.result;
    eye.taken = cut.taken;
    eye.present = true;
    return 0;
  };
  capture::AcquisitionOutcome outcome;
  {
    py::gil_scoped_release release;
    outcome = acquisition.Run(wanted, std::chrono::duration<double>(timeout), hooks);
  }
  if (interrupted) throw py::error_already_set();
  switch (outcome.end) {
    case capture::AcquisitionEnd::kNoPreview:
      Check(outcome.status, "no picture from the camera");
      break;
    case capture::AcquisitionEnd::kNoStill:
      Check(outcome.status, "no still from the camera");
      break;
    case capture::AcquisitionEnd::kComplete:
      result.complete = true;
      break;
    case capture::AcquisitionEnd::kTimedOut:
    case capture::AcquisitionEnd::kStopped:
    case capture::AcquisitionEnd::kRefused:
      break;
  }
  return result;
}

void DefineIris(py::module_& module) {
  py::class_<IrisCapture>(module, "IrisCapture",
                          "The eyes of one automatic iris capture (see Camera.capture_iris).")
      .def_property_readonly(
          "right", [](const IrisCapture& c) { return Array(c.right); },
          "The subject's right iris: (480, 640) uint8, top row first; None when not cut.")
      .def_property_readonly(
          "left", [](const IrisCapture& c) { return Array(c.left); },
          "The subject's left iris, as right.")
      .def_readonly("complete", &IrisCapture::complete,
                    "True when every wanted eye was cut before the time was up.")
      .def_property_readonly(
          "results",
          [](const IrisCapture& c) {
            return py::dict("right"_a = Figures(c.right), "left"_a = Figures(c.left));
          },
          R"(What the library found per eye ('right', 'left'; None for an eye not cut): distance_score,
saturation_percent, dynamic_range, mean_level, usable_range, pupil_radius, iris_radius, pupil
(x, y) and crop (x, y), pupil relative to the crop's top-left corner.)")
      .def(
          "save", &Save, "folder"_a,
          R"(Writes the cut eyes as talctl iris does, Iris_<time>_Right.bmp and _Left.bmp, in folder.
Returns the paths written. Raises talcore.Error (status: the system's error code) when a file
cannot be written.)");
}

}  // namespace talcore_python
