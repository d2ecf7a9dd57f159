// Stills, previews and decoding into arrays.
#include "stills.h"

#include "arguments.h"
#include "camera.h"
#include "errors.h"
#include "settings/viewer_tables.h"
#include "stills/picture.h"
#include "stills/single_still.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace talcore_python {

namespace {

// The width and height a compressed frame declares in its frame header: the first start of
// image, then segment by segment to the first frame header. Nothing when the bytes do not get
// that far.
std::optional<std::pair<int32_t, int32_t>> DeclaredSize(const uint8_t* data, size_t length) {
  // Without a start of image the search stops at the last byte, and the step of 2 then puts i past
  // the end, so the loop below is skipped and nothing is returned. Empty data ends the same way.
  size_t i = 0;
  while (i + 1 < length && !(data[i] == 0xFF && data[i + 1] == 0xD8)) ++i;
  i += 2;
  while (i + 3 < length) {
    // Every segment has to begin with 0xFF; anything else means the walk has lost its place.
    if (data[i] != 0xFF) return std::nullopt;
    const uint8_t marker = data[i + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++i;
      continue;
    }
    // These markers open a frame header. 0xC4, just after them, is a Huffman table and is stepped
    // over like other segments.
    if (marker >= 0xC0 && marker <= 0xC3) {
      if (i + 8 >= length) return std::nullopt;
      // After the marker come two length bytes and one for the sample precision, then height and
      // width, high byte first. Bytes 01 E0 at i + 5 and 02 80 at i + 7 give height 480 and width
      // 640, returned width first.
      return std::make_pair(int32_t{data[i + 7]} << 8 | data[i + 8],
                            int32_t{data[i + 5]} << 8 | data[i + 6]);
    }
    // The length counts its own two bytes but not the marker's two: a length of 00 10 moves 18
    // bytes on. Even a length of 0 advances by 2, so the loop always ends.
    i += 2 + (size_t{data[i + 2]} << 8 | data[i + 3]);
  }
  return std::nullopt;
}

// The most pixels a decoded frame may have: eight times the largest sensor's, far more than
// any frame of the camera.
constexpr uint64_t kLargestDecodedPixels = uint64_t{8192} * 8192;

// Refuses, before anything is allocated, a picture the frame's bytes cannot hold or too large to
// decode: the scan codes every 8 x 8 block of the first component with at least two bits (its
// first coefficient and the end of the block), so a frame declaring more blocks than four per
// byte of its data is not whole.
void CheckDecodable(const PixelFormat& format, int32_t width, int32_t height, uint64_t dataBytes) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  if (pixels > kLargestDecodedPixels || PictureBytes(format, width, height) > INT32_MAX)
    throw py::value_error("size: a " + size + " picture is larger than a frame can be decoded to");
  const uint64_t blocks =
      uint64_t{(static_cast<uint32_t>(width) + 7) / 8} * ((static_cast<uint32_t>(height) + 7) / 8);
  if (blocks > dataBytes * 4)
    throw py::value_error("size: " + std::to_string(dataBytes) + " bytes cannot hold a " + size +
                          " picture");
}

// How often a wait for a frame looks for Ctrl+C and close(): at once, as a person sees it.
constexpr std::chrono::milliseconds kCheckEvery{50};

// Why a size cannot be had, naming the argument.
std::string Undeliverable(const capture::CameraSettings& record) {
  const capture::PictureSize bound = capture::CameraBound(record);
  return "size: the camera delivers pictures of at most " + std::to_string(bound.width) + "x" +
         std::to_string(bound.height) + ", with an even width";
}

py::array DecompressMjpg(const py::buffer& data, const std::string& formatName,
                         const py::object& sizeArgument) {
  const PixelFormat& format = FindPixelFormat(formatName, "format", true);
  const std::optional<std::pair<int32_t, int32_t>> asked = ParseSize(sizeArgument, "size");
  const py::buffer_info bytes = data.request();
  if (bytes.ndim != 1 || bytes.itemsize != 1 || bytes.strides[0] != 1)
    throw py::type_error("data must be contiguous bytes (bytes, bytearray or a uint8 array)");
  if (bytes.size > INT32_MAX) throw py::value_error("data is longer than a camera frame can be");
  const auto* source = static_cast<const uint8_t*>(bytes.ptr);
  const std::optional<std::pair<int32_t, int32_t>> declared =
      DeclaredSize(source, static_cast<size_t>(bytes.size));
  if (!declared && !asked)
    throw py::value_error("size: the frame does not declare its size; give size=(width, height)");
  if (declared && asked && *declared != *asked)
    throw py::value_error("size: the frame is " + std::to_string(declared->first) + "x" +
                          std::to_string(declared->second) + ", not " +
                          std::to_string(asked->first) + "x" + std::to_string(asked->second));
  const auto [width, height] = declared ? *declared : *asked;
  if (width < 1 || height < 1) throw py::value_error("size: the frame declares no picture");
  CheckDecodable(format, width, height, static_cast<uint64_t>(bytes.size));
  const Picture picture = NewPicture(format, width, height);
  int32_t status;
  {
    const WithoutGil released;
    const std::lock_guard<std::mutex> lock(LibraryCalls());
    if (!AnyCameraOpen())
      throw StatusError("decompress_mjpg needs an open talcore.Camera (its decoder)", OC_ERROR);
    status = OcDecompressMjpg(picture.bits, static_cast<int32_t>(picture.bytes), source,
                              static_cast<int32_t>(bytes.size), format.code);
    if (status == OC_SUCCESS) picture.Upright();
  }
  Check(status, "cannot decode the frame");
  return picture.array;
}

}  // namespace

py::object CaptureArray(Camera& camera, const std::string& formatName, const py::object& size) {
  const PixelFormat& format = FindPixelFormat(formatName, "format", false);
  const std::optional<std::pair<int32_t, int32_t>> asked = ParseSize(size, "size");
  // A copy with the still's mode: the camera's own record keeps the modes the iris capture
  // relies on.
  capture::ViewerSettings settings;
  std::optional<capture::PictureSize> mode;
  camera.Run([&](LibraryCamera&, const capture::ViewerSettings& own) {
    settings = own;
    capture::CameraSettings& record = *settings.Active();
    record.StillFormat = format.code;
    if (asked) capture::SetStillSize(record, asked->first, asked->second);
    mode = capture::ModeSize(record, capture::kStillFields);
  });
  if (!mode) throw py::value_error(Undeliverable(*settings.Active()));
  const Picture picture = NewPicture(format, mode->width, mode->height);
  // A frames() iterator's stream is stopped for the still and started again after it, in the
  // same turn of the library: its reader's next frame is one taken after the still.
  Frames* const frames = camera.OpenFrames();
  const bool iris = settings.VideoSource == capture::kIrisCamera;
  PictureFacts facts;
  int32_t refused = OC_SUCCESS;
  const int32_t status = camera.Run([&](LibraryCamera& library, capture::ViewerSettings&) {
    const bool resume = frames && frames->Streaming();
    if (resume) library.SetControl(OC_CONTROL_CAPTURE, 0);
    refused = capture::OfferStillMode(library, *settings.Active());
    uint32_t bytes = 0;
    int32_t taken = refused != OC_SUCCESS
                        ? refused
                        : capture::TakeSingleStill(library, settings, picture.bits,
                                                   static_cast<uint32_t>(picture.bytes), &bytes);
    if (taken == OC_SUCCESS) facts = NoteFacts(library, iris, 0);
    if (resume) {
      const int32_t restarted = frames->Resume(library);
      if (taken == OC_SUCCESS) taken = restarted;
    }
    return taken;
  });
  Check(status,
        refused != OC_SUCCESS ? "the camera refuses the still mode" : "no still from the camera");
  {
    const WithoutGil released;
    picture.Upright();
  }
  return Stamped(picture, facts);
}

Frames::Frames(Camera& camera, const PixelFormat& format,
               std::optional<std::pair<int32_t, int32_t>> size, std::optional<int64_t> count)
    : camera_(camera), format_(format), size_(size), count_(count) {
  camera_.SetOpenFrames(this);
}

Frames::~Frames() {
  End();
}

void Frames::End() {
  ended_ = true;
  if (camera_.OpenFrames() == this) camera_.SetOpenFrames(nullptr);
  Stop();
  if (reader_) {
    const WithoutGil released(WithoutGil::Refusal::kNever);
    reader_.reset();  // waits for a frame it is reading into asked_
  }
}

void Frames::Start() {
  capture::ViewerSettings settings;  // the camera's, with the preview's mode
  std::optional<capture::PictureSize> mode;
  Check(camera_.Run([&](LibraryCamera& library, const capture::ViewerSettings& own) -> int32_t {
    settings = own;
    capture::CameraSettings& record = *settings.Active();
    record.PreviewFormat = format_.code;
    record.Overlay = 0;  // the pictures as the camera took them, without the eye marks
    if (size_) capture::SetModeSize(record, capture::kPreviewFields, size_->first, size_->second);
    mode = capture::ModeSize(record, capture::kPreviewFields);
    if (!mode) return OC_SUCCESS;
    settings_ = settings;
    const int32_t status = capture::StartPreview(library, settings);
    // A refused mode leaves the camera streaming in its previous one: no one would read it.
    if (status != OC_SUCCESS) library.SetControl(OC_CONTROL_CAPTURE, 0);
    return status;
  }),
        "the camera refuses the preview mode");
  if (!mode) throw py::value_error(Undeliverable(*settings.Active()));
  width_ = mode->width;
  height_ = mode->height;
  iris_ = settings.VideoSource == capture::kIrisCamera;
  streaming_ = true;
  reader_ =
      std::make_unique<FrameReader>([this](uint8_t* bits, uint32_t capacity, PictureFacts& facts) {
        return camera_.RunOffPython([&](LibraryCamera& library) {
          uint32_t bytes = 0;
          const int32_t got = library.GetImage(bits, capacity, &bytes);
          if (got == OC_SUCCESS) facts = NoteFacts(library, iris_, taken_);
          return got;
        });
      });
}

std::string Frames::Describe() const {
  std::string text = std::string("<talcore.Frames ") + format_.name;
  if (size_) text += " " + std::to_string(size_->first) + "x" + std::to_string(size_->second);
  text +=
      ", " + std::to_string(taken_) + (count_ ? " of " + std::to_string(*count_) : "") + " taken";
  return text + (ended_ ? ", ended>" : streaming_ ? ", streaming>" : ">");
}

int32_t Frames::Resume(capture::Camera& library) {
  return capture::StartPreview(library, settings_);
}

// May be called any number of times. The flag is cleared before the library is called, so a failed
// stop is not repeated, and the library's status is not reported.
void Frames::Stop() {
  if (!streaming_) return;
  streaming_ = false;
  // Only a shortcut: another thread can still close the camera before Run has the lock, which is
  // why the exception is caught as well.
  if (camera_.Closed()) return;
  try {
    camera_.Run([](LibraryCamera& library, capture::ViewerSettings&) {
      return library.SetControl(OC_CONTROL_CAPTURE, 0);
    });
  } catch (const StatusError&) {
    // Closed meanwhile by another thread: closing stopped the stream.
  }
}

py::object Frames::Next() {
  std::unique_lock<std::mutex> turn(reading_, std::defer_lock);
  {
    const WithoutGil released;
    turn.lock();
  }
  if (ended_ || (count_ && taken_ >= *count_)) {
    End();
    throw py::stop_iteration();
  }
  if (camera_.Closed()) throw StatusError("the camera is closed", OC_ERROR);
  if (!streaming_) Start();
  if (!reader_->Asked()) {  // else a frame asked for by a call that was interrupted
    asked_ = NewPicture(format_, width_, height_);
    reader_->Ask(asked_.bits, static_cast<uint32_t>(asked_.bytes));
  }
  const bool mainThread = OnMainThread();
  int32_t status = OC_SUCCESS;
  PictureFacts facts;
  for (;;) {
    bool answered;
    {
      const WithoutGil released;
      answered = reader_->Answered(kCheckEvery, status, facts);
    }
    if (answered) break;
    if (camera_.Closing() || Exiting()) throw StatusError("the camera was closed", OC_ERROR);
    if (mainThread && PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  if (camera_.Closed()) throw StatusError("the camera was closed", OC_ERROR);
  if (status != OC_SUCCESS) {
    End();
    Check(status, "no frame from the camera");
  }
  ++taken_;
  const Picture picture = std::move(asked_);
  {
    const WithoutGil released;
    picture.Upright();
  }
  return Stamped(picture, facts);
}

Frames* MakeFrames(Camera& camera, const std::string& format, const py::object& size,
                   const py::object& count) {
  const PixelFormat& pixels = FindPixelFormat(format, "format", false);
  const std::optional<std::pair<int32_t, int32_t>> asked = ParseSize(size, "size");
  std::optional<int64_t> frames;
  if (!count.is_none()) frames = WholeNumber(count, "count", 0, INT64_MAX);
  if (camera.Closed()) throw StatusError("the camera is closed", OC_ERROR);
  if (camera.OpenFrames())
    throw StatusError(
        "a frames() iterator of this camera is still open: one at a time reads the stream; end "
        "or drop the other first",
        OC_ERR_STATE);
  return new Frames(camera, pixels, asked, frames);
}

void DefineStills(py::module_& module) {
  DefinePicture(module);
  py::class_<Frames>(module, "Frames", "The live preview's frames (see Camera.frames).")
      .def("__repr__", &Frames::Describe)
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Frames::Next);
  module.def(
      "decompress_mjpg", &DecompressMjpg, "data"_a, "format"_a = "bgr24", "size"_a = py::none(),
      R"(Decodes one compressed frame (as the 'jpeg' stream mode delivers it) into a NumPy array.

format: as for Camera.capture_array, and 'bgrx32' (height, width, 4). size: (width, height);
None takes the size the frame declares, and a size that differs from it raises ValueError.
Needs an open talcore.Camera, whose decoder it uses.)");
}

}  // namespace talcore_python
