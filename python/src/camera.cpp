// talcore.Camera: opening and closing, the source, and the class as Python sees it.
#include "camera.h"

#include <memory>

#include "controls.h"
#include "errors.h"
#include "iris.h"
#include "setup/camera_info.h"
#include "setup/text_encoding.h"
#include "stills.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace talcore_python {

namespace {

// The library holds one camera per process: the Camera object that has it open, if any.
Camera* holder = nullptr;

// Ties the name Python uses for a source to the capture layer's number; Source() looks it up by
// number, SelectSource() by name.
struct SourceName {
  const char* name;
  int32_t source;
};
// The error text in SelectSource() spells out these names itself, so a new row needs that text
// changed too.
constexpr SourceName kSources[] = {{"iris", capture::kIrisCamera}, {"face", capture::kFaceCamera}};

py::dict Info(Camera& camera) {
  // Run() hands back a plain C++ record. The dict is built only after it returns, because making
  // Python objects needs the GIL, which Run() gives up during the call.
  const capture::CameraInfo info =
      camera.Run([&camera](LibraryCamera& library, capture::ViewerSettings& settings) {
        return capture::DescribeCamera(library, camera.Identity(), settings);
      });
  return py::dict("manufacturer"_a = info.manufacturer, "product"_a = info.product,
                  "serial_number"_a = info.serialNumber, "vendor_id"_a = info.vendorId,
                  "product_id"_a = info.productId, "hardware_version"_a = info.hardwareVersion,
                  "firmware_version"_a = info.firmwareVersion,
                  "driver_version"_a = info.driverVersion,
                  "library_version"_a = info.libraryVersion,
                  "iris_sensor"_a = py::make_tuple(info.irisSensorWidth, info.irisSensorHeight),
                  "face_sensor"_a = py::make_tuple(info.faceSensorWidth, info.faceSensorHeight),
                  "nominal_distance_mm"_a = info.nominalDistanceMm);
}

// "<talcore.Camera 'Orvanta Virtual Camera' serial PY-7, iris camera>", from what was read at
// the opening: a repr talks to no camera.
std::string Describe(const Camera& camera) {
  // Tested first, so a closed camera is never described by the identity left over from its
  // opening.
  if (camera.Closed()) return "<talcore.Camera, closed>";
  const capture::CameraIdentity& identity = camera.Identity();
  return "<talcore.Camera '" + capture::Utf8(identity.Product) + "' serial " +
         capture::Utf8(identity.SerialNumber) + ", " + camera.Source() + " camera>";
}

}  // namespace

// The pointer is not atomic, and another thread may open or close a camera at any moment: the
// answer holds only as long as the caller keeps the lock.
bool AnyCameraOpen() {
  return holder != nullptr;
}

// Runs without the GIL (the binding's factory releases it).
Camera::Camera() {
  // Held to the end of the constructor, so that testing holder and setting it are one step;
  // otherwise two threads could both find it empty and both start the camera.
  const std::lock_guard<std::mutex> lock(LibraryCalls());
  if (holder)
    throw StatusError(
        "this program already holds the camera in another talcore.Camera; close it first",
        OC_ERR_STATE);
  if (capture::StartCamera(link_, settings_) != 0)
    Check(library_.openStatus, "cannot open the camera");
  // Set only once the camera has started: a failed start that throws above leaves holder empty,
  // and the next attempt is not refused.
  holder = this;
  closed_ = false;
  // A copy in an atomic, because Source() and SourceId() read it without the lock that guards
  // settings_.
  source_ = settings_.VideoSource;
  capture::ApplyCameraSettings(library_, settings_);
}

Camera::~Camera() {
  if (closed_) return;  // a closed camera has nothing to wait for
  // Close() may wait for another thread's library call; keeping the GIL meanwhile would hold up
  // the other Python threads.
  const WithoutGil released(WithoutGil::Refusal::kNever);
  Close();
}

void Camera::Close() {
  // Raised before waiting for the lock, so that a running capture can see it and end; set after
  // the lock, it could come too late to shorten that wait.
  closing_ = true;
  const std::lock_guard<std::mutex> lock(LibraryCalls());
  CloseHeld();
}

// Apart from Close() because the mutex is not recursive: CloseHeldCamera() already holds it and
// would block on itself by calling Close().
void Camera::CloseHeld() {
  // Tested under the lock, so when two threads close at once, the second finds the work done and
  // leaves the library alone.
  if (closed_) return;
  library_.Close();  // stops the stream and turns the lights off
  link_.open = false;
  closed_ = true;
  // Lets the next Camera open. This cannot clear another camera's claim, since closed_ turns false
  // only in the constructor that has just set holder to this object.
  holder = nullptr;
}

void CloseHeldCamera() {
  const std::lock_guard<std::mutex> lock(LibraryCalls());
  // The lock spans the test and the call, so no other thread can close the camera in between. With
  // no camera open, nothing happens.
  if (holder) holder->CloseHeld();
}

std::string Camera::Source() const {
  for (const SourceName& s : kSources) {
    if (s.source == source_) return s.name;
  }
  // Reached only when source_ matches no row of kSources; the caller gets an empty name, not an
  // error.
  return "";
}

void Camera::SelectSource(const std::string& name) {
  for (const SourceName& s : kSources) {
    // For 'face' the iris row is skipped and the second row matches. The comparison is exact, so
    // 'Face' falls through to the ValueError without any library call.
    if (name != s.name) continue;
    Run([&s, this](LibraryCamera& library, capture::ViewerSettings& settings) {
      // Changed inside Run(), under the lock and after its closed test: a closed camera raises and
      // keeps its old source. Both values are set before the settings are applied, so the call
      // below already works with the new source.
      settings.VideoSource = source_ = s.source;
      return capture::ApplyCameraSettings(library, settings);
    });
    return;
  }
  throw py::value_error("source must be 'iris' or 'face', not '" + name + "'");
}

void DefineCamera(py::module_& module) {
  // Registers a plain function that looks up the holder when it runs, so it needs no Camera to
  // exist now and copes with none being open later.
  CloseAtExit(&CloseHeldCamera);
  // These come before the Camera class because pybind11 writes a method's signature when it is
  // bound; classes registered by then appear there under their Python names.
  DefineControls(module);
  DefineStills(module);
  DefineIris(module);
  py::class_<Camera>(module, "Camera",
                     R"(The camera: the first Orvanta camera found, opened as the viewer opens it.

A process holds one camera at a time. Use it in a ``with`` block (or call ``close()``): closing
stops the stream and turns every light off. Opening raises ``talcore.Error`` (status 16 when no
camera is found, 17 when another program holds it).

Pictures come as NumPy arrays, top row first; colour pictures are BGR, as OpenCV expects.)")
      .def(py::init([] {
        // Declared before the GIL is released, so it outlives that scope: locals go in reverse
        // order, and the GIL is back before pybind11 receives the camera or an exception from the
        // constructor.
        std::unique_ptr<Camera> camera;
        const WithoutGil released;
        camera = std::make_unique<Camera>();
        return camera;
      }))
      .def(
          "close",
          [](Camera& camera) {
            // Python calls this with the GIL held, while Close() expects to run without it.
            const WithoutGil released;
            camera.Close();
          },
          "Stops the stream, turns the lights off and lets the camera go. Closing twice is "
          "harmless.")
      .def_property_readonly("closed", &Camera::Closed, "True once the camera is closed.")
      .def("__repr__", &Describe)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__",
           [](Camera& camera, const py::args&) {
             const WithoutGil released;
             camera.Close();
             // False tells Python not to swallow an exception raised in the with block; the camera
             // is closed either way.
             return false;
           })
      .def_property_readonly("info", &Info, R"(The camera's identity as a dict.

Keys: manufacturer, product, serial_number, vendor_id, product_id, hardware_version,
firmware_version, driver_version, library_version, iris_sensor and face_sensor (width, height),
nominal_distance_mm (the distance the camera takes its best iris pictures at).)")
      .def_property("source", &Camera::Source, &Camera::SelectSource,
                    "The selected camera, 'iris' or 'face'; selecting one applies its settings.")
      .def_property_readonly(
          "controls", [](Camera& camera) { return Controls(camera); }, py::keep_alive<0, 1>(),
          R"(The selected camera's controls by the names talctl uses ('brightness', 'ir-illumination', ...).

Reading gives an int, or a str for texts; writing takes an int. list(cam.controls) gives every
name. A value the camera refuses raises talcore.Error.)")
      .def("capture_array", &CaptureArray, "format"_a = "bgr24", "size"_a = py::none(),
           R"(One still of the selected camera as a talcore.Picture (a NumPy array, top row first,
with the camera's facts in its metadata). While a frames() iterator is open, the still is taken
between two of its frames.

format: 'bgr24' (height, width, 3) uint8 in blue, green, red order; 'gray8' (height, width)
uint8; 'rgb565' (height, width) uint16; 'yuyv' (height, width, 2) uint8, luminance then the
pair's shared chroma (U on even columns, V on odd ones).
size: (width, height) of the whole field of view, or None for the camera's still size.
Raises talcore.Error when the camera refuses the size or the format, or sends no still.)")
      .def(
          "frames", &MakeFrames, "format"_a = "gray8", "size"_a = py::none(),
          "count"_a = py::none(), py::keep_alive<0, 1>(),
          R"(The live preview of the selected camera: an iterator of talcore.Picture arrays, each with
its frame number, time, the subject's distance and readiness in its metadata.

format and size as for capture_array (size None: the camera's preview size); count: how many
frames, or None for as many as are asked for. Each frame is a new array, without the eye
marks. The stream stops when the iterator ends or is dropped. One iterator at a time per
camera: frames() or capture_iris() while one is open raises talcore.Error (status 7); threads
sharing one iterator take their turns.)")
      .def("capture_iris", &CaptureIris, "eyes"_a = "both", "timeout"_a = 20.0,
           "record_type"_a = "vga", "record_format"_a = "jp2",
           R"(The viewer's automatic iris capture on the iris camera.

Waits (at most timeout seconds) until the subject is ready, takes the dual strip and cuts each
wanted eye ('both', 'right' or 'left') out of it, again until every wanted eye is in. Returns an
IrisCapture; an eye not asked for or not found by the time is None. The capture's iris record
holds 'vga' or 'cropped' images (record_type) as 'jp2', 'png' or 'raw' (record_format). The iris
camera stays selected. Other Python threads run while it waits; Ctrl+C raises KeyboardInterrupt.)");
}

}  // namespace talcore_python
