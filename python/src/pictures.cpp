// Pixel formats and picture arrays.
#include "pictures.h"

#include <pybind11/eval.h>

#include <algorithm>
#include <cstring>

#include "arguments.h"
#include "talcore.h"

namespace py = pybind11;

namespace talcore_python {

namespace {

// Channels times bytes per item gives a pixel's size: rgb565 is one item of 2 bytes and yuyv two
// of 1, so both take 2 bytes. The order here is the order of the names in the error message.
constexpr PixelFormat kPixelFormats[] = {
    {"bgr24", OC_FORMAT_RGB24, 3, 1, true, true},   {"gray8", OC_FORMAT_RGB8, 1, 1, true, true},
    {"rgb565", OC_FORMAT_RGB565, 1, 2, true, true}, {"yuyv", OC_FORMAT_YUYV, 2, 1, false, true},
    {"bgrx32", OC_FORMAT_RGB32, 4, 1, true, false},
};

// talcore.Picture, kept for the interpreter's whole life, as the module is.
py::handle pictureType;

// The largest picture side the library's size registers can carry.
constexpr int32_t kLargestSide = 65535;

}  // namespace

// With decoding every format is accepted, otherwise only those that can be captured; a format
// passed over is left out of the message as well. The reference points into the constant table and
// stays valid for the whole program.
const PixelFormat& FindPixelFormat(const std::string& name, const char* argument, bool decoding) {
  std::string choices;
  for (const PixelFormat& format : kPixelFormats) {
    if (!decoding && !format.capturable) continue;
    if (name == format.name) return format;
    choices += std::string(choices.empty() ? "'" : ", '") + format.name + "'";
  }
  throw py::value_error(std::string(argument) + " must be one of " + choices + ", not '" + name +
                        "'");
}

// None gives an empty optional, which leaves the choice of size to the caller.
std::optional<std::pair<int32_t, int32_t>> ParseSize(const py::object& size, const char* argument) {
  if (size.is_none()) return std::nullopt;
  const std::string what = std::string(argument) + " must be a (width, height) tuple";
  // Only tuples and lists pass. A str is a sequence as well, and one of two characters would get
  // through the length test below.
  if (!py::isinstance<py::tuple>(size) && !py::isinstance<py::list>(size))
    throw py::type_error(what + ", not " + std::string(py::str(size.get_type().attr("__name__"))));
  const py::sequence pair = size;
  if (pair.size() != 2) throw py::value_error(what + " of two numbers");
  int32_t sides[2];
  for (int i = 0; i < 2; ++i) {
    const py::object side = pair[i];
    // Python's bool is a subclass of int, so True would otherwise count as a side of 1.
    if (!py::isinstance<py::int_>(side) || py::isinstance<py::bool_>(side))
      throw py::type_error(what + " of two whole numbers");
    // The range of 1 to 65535 makes the cast lossless and keeps a height of zero away from the
    // division in NewPicture.
    sides[i] =
        static_cast<int32_t>(WholeNumber(side, std::string(argument) + " sides", 1, kLargestSide));
  }
  return std::make_pair(sides[0], sides[1]);
}

// The first factor is 64 bits wide, so the whole product is. It has to be: 65535 by 65535 at 4
// bytes is 17179344900, more than 32 bits hold.
uint64_t PictureBytes(const PixelFormat& format, int32_t width, int32_t height) {
  return uint64_t{static_cast<uint32_t>(format.channels * format.itemBytes)} *
         static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
}

// Needs the GIL, a height above zero and DefinePicture called before. For bgr24 at 640 by 480 the
// shape is (480, 640, 3), with 921600 bytes in rows of 1920.
Picture NewPicture(const PixelFormat& format, int32_t width, int32_t height) {
  const py::tuple shape = format.channels > 1 ? py::make_tuple(height, width, format.channels)
                                              : py::make_tuple(height, width);
  const py::dtype type =
      format.itemBytes == 2 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>();
  // A talcore.Picture in C order, owning its memory; ndarray's own constructor makes it, and no
  // Python code runs.
  py::array array = py::reinterpret_borrow<py::array>(
      py::reinterpret_borrow<py::object>(pictureType)(shape, type));
  auto* bits = static_cast<uint8_t*>(array.mutable_data());
  const uint64_t bytes = PictureBytes(format, width, height);
  // Zeroed, so that a picture the camera sent less of reads black.
  std::fill_n(bits, bytes, uint8_t{0});
  // bits points into the array's own memory, which the array stored beside it keeps alive. The
  // division is exact, as bytes is a multiple of height.
  return {array, bits, bytes, bytes / static_cast<uint32_t>(height), height, format.bottomUp};
}

// Call it once after the rows are filled: a second call turns the picture over again. It uses no
// Python, so CaptureIris can call it without the GIL.
void Picture::Upright() const {
  if (!bottomUp) return;
  // Pairs of rows swapped through a small buffer by memcpy: about a third of the time a
  // reversing copy into a second picture takes, and many times faster than a byte-wise swap.
  uint8_t buffer[4096];
  // 480 rows take 240 swaps, from rows 0 and 479 to rows 239 and 240. With an odd number the
  // middle row stays in place.
  for (int32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t* upper = bits + top * rowBytes;
    uint8_t* lower = bits + bottom * rowBytes;
    // A row longer than the buffer goes in pieces: 5760 bytes take 4096 and then 1664.
    for (uint64_t at = 0; at < rowBytes; at += sizeof buffer) {
      const size_t n = std::min<uint64_t>(sizeof buffer, rowBytes - at);
      std::memcpy(buffer, upper + at, n);
      std::memcpy(upper + at, lower + at, n);
      std::memcpy(lower + at, buffer, n);
    }
  }
}

// Both clocks are read before the controls, so the time those reads take does not shift the
// stamps.
PictureFacts NoteFacts(capture::Camera& library, bool irisCamera, int64_t frameNumber) {
  PictureFacts facts;
  facts.frameNumber = frameNumber;
  facts.taken = std::chrono::steady_clock::now();
  facts.takenWall = std::chrono::system_clock::now();
  facts.distance = library.ReadInt(OC_CONTROL_DISTANCE);
  // Any answer but 1 counts as not ready. For other cameras the optional stays empty, which
  // Stamped() turns into None.
  if (irisCamera) facts.ready = library.ReadFlag(OC_CONTROL_AUTO_ACQUIRE_READY) == 1;
  return facts;
}

namespace {

double Seconds(auto sinceEpoch) {
  return std::chrono::duration<double>(sinceEpoch).count();
}

}  // namespace

py::object Stamped(const Picture& picture, const PictureFacts& facts) {
  using namespace pybind11::literals;
  py::object stamped = picture.array;
  // Sets an attribute on this one array, hiding the class's None. It works because Picture is a
  // Python subclass; a plain ndarray takes no new attributes.
  stamped.attr("metadata") = py::dict(
      "frame_number"_a = facts.frameNumber, "timestamp"_a = Seconds(facts.taken.time_since_epoch()),
      "wall_clock"_a = Seconds(facts.takenWall.time_since_epoch()),
      "distance_mm"_a = facts.distance,
      "ready"_a = facts.ready ? py::object(py::bool_(*facts.ready)) : py::object(py::none()));
  return stamped;
}

void DefinePicture(py::module_& module) {
  py::exec(R"(
import numpy as _numpy


class Picture(_numpy.ndarray):
    """A picture from the camera: a NumPy array, top row first, C-contiguous, with what the
    camera said when it was taken in ``metadata``, a dict:

    frame_number: the frame's place in its frames() iterator, from 0 (0 for a still);
    timestamp: when it came, in seconds on time.monotonic()'s clock;
    wall_clock: the same moment in seconds on time.time()'s clock;
    distance_mm: the subject's distance (0 when the camera sees none);
    ready: on the iris camera, whether the library calls the subject ready for a capture;
    None on the face camera.

    Arrays made from it (slices, copies, results of arithmetic) have ``metadata`` None.
    """

    metadata = None


del _numpy
)",
           module.attr("__dict__"));
  // Gives up ownership without dropping the reference, so the class is never released, not even at
  // the process's end.
  pictureType = py::object(module.attr("Picture")).release();
}

}  // namespace talcore_python
