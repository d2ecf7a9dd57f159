// The automatic iris capture, its pictures and files.
#include "iris.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <span>

#include "camera.h"
#include "errors.h"
#include "files/still_files.h"
#include "records/record_file.h"
#include "stills/iris_acquisition.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace talcore_python {

namespace {

// A day: any longer wait is a mistake, and the clock's deadline must not overflow.
constexpr double kLongestTimeout = 86400;

// The argument name serves only the error message, which cannot arise here because gray8 is in the
// table and can be captured.
const PixelFormat& Gray8() {
  return FindPixelFormat("gray8", "format", false);
}

// The value of the word `name` among `choices`; ValueError naming `argument` and the words
// otherwise.
int32_t Choose(std::span<const capture::NamedValue> choices, const std::string& name,
               const char* argument) {
  // Grows as the loop passes each word that does not match, so it holds the full list only when
  // the throw is reached: choices a and b give "'a', 'b'".
  std::string words;
  for (const capture::NamedValue& choice : choices) {
    if (name == choice.word) return choice.value;
    words += (words.empty() ? "'" : ", '") + std::string(choice.word) + "'";
  }
  throw py::value_error(std::string(argument) + " must be one of " + words + ", not '" + name +
                        "'");
}

// A figure's words as a Python key: "iris-sclera contrast" is iris_sclera_contrast.
std::string KeyOf(const char* words) {
  std::string key = words;
  for (char& c : key) {
    if (c == ' ' || c == '-') c = '_';
  }
  return key;
}

// Presence decides, not the array, since CaptureIris makes an array for both eyes beforehand.
// Python gets the array itself, not a copy: what it writes there shows in later reads of the
// property, but not in the saved files, which come from rows.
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

py::object Quality(const CapturedEye& eye) {
  if (!eye.present) return py::none();
  py::dict figures;
  figures["measured"] = eye.quality.measured;
  figures["overall"] = eye.quality.overall;
  for (const capture::QualityFigure& figure : capture::kQualityFigures)
    figures[py::str(KeyOf(figure.words))] = eye.quality.*figure.value;
  return figures;
}

// The writer's answer as talcore.Error, with the system's error code as its status.
void CheckWritten(const capture::SavedFile& file) {
  if (file.status != 0)
    throw StatusError(
        "cannot write " + file.path + " (system error " + std::to_string(file.status) + ")",
        file.status);
}

// Writes the cut eyes as talctl iris does, under one stem of the first eye's time:
// "Iris_<time>_Right.bmp" and "_Left.bmp" in `folder`, and with `record` the capture's record
// "Iris_<time>.iir".
py::list Save(const IrisCapture& capture, const std::string& folder, bool record) {
  struct stat info;
  // Tested before the eyes, so a wrong folder raises even when nothing was cut. Refusing the empty
  // name first also keeps folder.back() below valid. stat follows links, so a link to a folder is
  // accepted.
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw py::value_error("folder '" + folder + "' is not a folder");
  const CapturedEye& first = capture.right.present ? capture.right : capture.left;
  // With no eye cut nothing is written, not even the record when it was asked for.
  if (!first.present) return py::list();
  // One time names all the files, so they stay together as a set. The slash is added only when
  // missing: "/data" and "/data/" both start the stem with "/data/Iris".
  const std::string stem = capture::CaptureStem(
      folder + (folder.back() == '/' ? "" : "/") + "Iris",
      capture::FormatTimeStamp(std::chrono::system_clock::to_time_t(first.taken)));
  capture::Camera writer;  // the library's file writers need no open camera
  py::list paths;
  for (const capture::EyeSide& side : capture::kEyeSides) {
    const CapturedEye& eye = side.Right() ? capture.right : capture.left;
    if (!eye.present) continue;
    // Takes rows, which are still bottom-up, and not the array, which was turned upright for
    // Python.
    const capture::SavedFile file =
        capture::SaveIrisPicture(writer, stem + side.suffix, eye.rows.data());
    // Stops at the first failure. Files written before it stay on disk, and their paths are not
    // returned.
    CheckWritten(file);
    paths.append(file.path);
  }
  if (record) {
    const std::string path = stem + ".iir";
    CheckWritten({path, capture::WriteRecordFile(path, capture.record)});
    paths.append(path);
  }
  return paths;
}

// "<talcore.IrisCapture complete: right eye (quality 87), left eye (quality 90)>".
std::string Describe(const IrisCapture& capture) {
  std::string eyes;
  for (const capture::EyeSide& side : capture::kEyeSides) {
    const CapturedEye& eye = side.Right() ? capture.right : capture.left;
    if (!eye.present) continue;
    eyes += std::string(eyes.empty() ? "" : ", ") + (side.Right() ? "right" : "left") +
            " eye (quality " +
            (eye.quality.measured ? std::to_string(eye.quality.overall) : "not measured") + ")";
  }
  return std::string("<talcore.IrisCapture ") + (capture.complete ? "complete" : "incomplete") +
         ": " + (eyes.empty() ? "no eye" : eyes) + ">";
}

}  // namespace

// Checks every argument before it touches the camera, runs the acquisition with hooks that collect
// the eyes, then fills the arrays and builds the record. Running out of time is no error: the
// result holds the eyes cut so far, with complete false. Closing the camera or a signal raises
// instead, and the eyes cut until then are lost.
IrisCapture CaptureIris(Camera& camera, const std::string& eyes, double timeout,
                        const std::string& recordType, const std::string& recordFormat) {
  const int32_t wanted = Choose(capture::kEyeWords, eyes, "eyes");
  capture::RecordOptions options;
  options.type = static_cast<capture::RecordImageType>(
      Choose(capture::kRecordTypeWords, recordType, "record_type"));
  options.format = static_cast<capture::RecordImageFormat>(
      Choose(capture::kRecordFormatWords, recordFormat, "record_format"));
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (!(timeout > 0 && timeout <= kLongestTimeout))
    throw py::value_error("timeout must be a positive number of seconds, at most " +
                          std::to_string(static_cast<int>(kLongestTimeout)));
  // Comes before the source is switched, so a refused call leaves the camera as it was.
  if (camera.OpenFrames())
    throw StatusError("capture_iris runs a preview of its own: end the frames() iterator first",
                      OC_ERR_STATE);
  // The source is not put back afterwards: the camera stays on iris after the capture.
  if (camera.Source() != "iris") camera.SelectSource("iris");

  IrisCapture result;
  // Made now, while the GIL is held, because the arrays are filled later without it and creating
  // one needs Python. Both eyes get one, whichever are wanted.
  for (CapturedEye* eye : {&result.right, &result.left})
    eye->picture = NewPicture(Gray8(), capture::kIrisWidth, capture::kIrisHeight);

  // Closing the camera, the program's exit and, on the main thread, a signal such as Ctrl+C end
  // the wait at the next frame. Only the main thread takes the GIL for it: signals are
  // delivered there, and the interpreter never stops it while it exits.
  const bool mainThread = OnMainThread();
  bool interrupted = false;
  capture::AcquisitionHooks hooks;
  hooks.stop = [&interrupted, &camera, mainThread] {
    // Testing interrupted first keeps the answer true once a signal was seen, without running
    // Python's signal check again while its exception is still set.
    if (interrupted || camera.Closing() || Exiting()) return true;
    if (!mainThread) return false;
    // Run has released the GIL, and PyErr_CheckSignals needs it.
    py::gil_scoped_acquire acquire;
    interrupted = PyErr_CheckSignals() != 0;  // leaves KeyboardInterrupt set for the caller
    return interrupted;
  };
  // Called from inside Run without the GIL, so it only fills C++ members and leaves the array
  // alone. The pixels are copied, so the result does not depend on the acquisition's memory once
  // that is gone.
  hooks.eye = [&result](const capture::CutEye& cut) {
    CapturedEye& eye = cut.side.Right() ? result.right : result.left;
    eye.rows.assign(cut.picture, cut.picture + capture::kIrisImageBytes);
    eye.result = cut.result;
    eye.taken = cut.taken;
    eye.distance = cut.distance;
    eye.present = true;
    return 0;
  };
  const capture::AcquisitionOutcome outcome =
      camera.Run([&](LibraryCamera& library, capture::ViewerSettings& settings) {
        // Local to the lambda, so it is destroyed before Run returns, while library and settings
        // are still ours to use.
        capture::IrisAcquisition acquisition(library, settings);
        if (!acquisition.Ready()) throw StatusError("no memory for the iris pictures", OC_ERROR);
        const capture::AcquisitionOutcome end =
            acquisition.Run(wanted, std::chrono::duration<double>(timeout), hooks);
        return end;
      });
  // Picks up the exception that PyErr_CheckSignals left set. It must come before any other use of
  // Python, which should not run with an exception pending.
  if (interrupted) throw py::error_already_set();
  if (camera.Closing()) throw StatusError("the camera was closed during the capture", OC_ERROR);
  {
    // Copying pixels and building the record need no Python, so other threads may run meanwhile.
    // When the interpreter is exiting, this constructor throws on any thread but the one running
    // the exit. The block ends before the switch, so the GIL is back for what follows.
    const WithoutGil released;
    // The eyes' quality figures and their record, right eye first, as talctl iris makes them.
    std::vector<capture::RecordEye> cut;
    // Runs parallel to cut: entry i of both is the same eye. With only the left eye cut, order[0]
    // is the left eye, and so quality[0] goes to it.
    std::vector<CapturedEye*> order;
    for (const capture::EyeSide& side : capture::kEyeSides) {
      CapturedEye& eye = side.Right() ? result.right : result.left;
      if (!eye.present) continue;
      // The array is 480 rows of 640 bytes, 307200 in all, and rows must not be longer than that.
      // Only the copy is turned upright; rows stays bottom-up for the record and the file writers.
      std::memcpy(eye.picture.bits, eye.rows.data(), eye.rows.size());
      eye.picture.Upright();
      // Passes a pointer into eye.rows, so rows must not be resized or moved until the record is
      // built.
      cut.push_back({&side, eye.rows.data(), eye.result, eye.taken, eye.distance});
      order.push_back(&eye);
    }
    // With no eye cut the record stays empty, and Python reads it as b"".
    if (!cut.empty()) {
      capture::BuiltRecord built = capture::BuildIrisRecord(cut, options);
      // Bounded by both sizes, so an eye without an entry in built.quality keeps its default
      // figures.
      for (size_t i = 0; i < order.size() && i < built.quality.size(); ++i)
        order[i]->quality = built.quality[i];
      result.record = std::move(built.bytes);
    }
  }

  // Check throws only for a status other than success. The ends without a Check return normally,
  // and complete stays false for all but kComplete.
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
      .def("__repr__", &Describe)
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
      .def_property_readonly(
          "quality",
          [](const IrisCapture& c) {
            return py::dict("right"_a = Quality(c.right), "left"_a = Quality(c.left));
          },
          R"(Each cut eye's quality figures ('right', 'left'; None for an eye not cut): measured (False
when the pupil or the limbus could not be measured), overall (0-100, 255 when not measured, as
in the record), usable_area, iris_sclera_contrast, iris_pupil_contrast, pupil_circularity (all
percent), grey_scale_utilisation (bits), iris_radius (pixels), pupil_dilation, concentricity,
margin_adequacy, sharpness (percent). The README's section on iris records tells where each
formula is.)")
      .def_property_readonly(
          "record",
          [](const IrisCapture& c) {
            // py::bytes copies, so what Python holds stays valid after the IrisCapture is gone.
            return py::bytes(reinterpret_cast<const char*>(c.record.data()), c.record.size());
          },
          "The ISO/IEC 19794-6:2011 iris record of the cut eyes (bytes; empty when none was cut).")
      .def(
          "save", &Save, "folder"_a, "record"_a = false,
          R"(Writes the cut eyes as talctl iris does, Iris_<time>_Right.bmp and _Left.bmp, in folder,
and with record=True the capture's iris record, Iris_<time>.iir. Returns the paths written. Raises talcore.Error (status: the system's error code) when a file
cannot be written.)");
}

}  // namespace talcore_python
