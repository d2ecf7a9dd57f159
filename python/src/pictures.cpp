// Pixel formats and picture arrays.
#include "pictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "arguments.h"
#include "talcore.h"

namespace py = pybind11;

namespace talcore_python {

namespace {

constexpr PixelFormat kPixelFormats[] = {
    {"bgr24", OC_FORMAT_RGB24, 3, 1, true, true},   {"gray8", OC_FORMAT_RGB8, 1, 1, true, true},
    {"rgb565", OC_FORMAT_RGB565, 1, 2, true, true}, {"yuyv", OC_FORMAT_YUYV, 2, 1, false, true},
    {"bgrx32", OC_FORMAT_RGB32, 4, 1, true, false},
};

// The largest picture side the library's size registers can carry.
constexpr int32_t kLargestSide = 65535;

}  // namespace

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

std::optional<std::pair<int32_t, int32_t>> ParseSize(const py::object& size, const char* argument) {
  if (size.is_none()) return std::nullopt;
  const std::string what = std::string(argument) + " must be a (width, height) tuple";
  if (!py::isinstance<py::tuple>(size) && !py::isinstance<py::list>(size))
    throw py::type_error(what + ", not " + std::string(py::str(size.get_type().attr("__name__"))));
  const py::sequence pair = size;
  if (pair.size() != 2) throw py::value_error(what + " of two numbers");
  int32_t sides[2];
  for (int i = 0; i < 2; ++i) {
    const py::object side = pair[i];
    if (!py::isinstance<py::int_>(side) || py::isinstance<py::bool_>(side))
      throw py::type_error(what + " of two whole numbers");
    sides[i] =
        static_cast<int32_t>(WholeNumber(side, std::string(argument) + " sides", 1, kLargestSide));
  }
  return std::make_pair(sides[0], sides[1]);
}

uint64_t PictureBytes(const PixelFormat& format, int32_t width, int32_t height) {
  return uint64_t{static_cast<uint32_t>(format.channels * format.itemBytes)} *
         static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
}

Picture NewPicture(const PixelFormat& format, int32_t width, int32_t height) {
  std::vector<py::ssize_t> shape = {height, width};
  if (format.channels > 1) shape.push_back(format.channels);
  const py::dtype type =
      format.itemBytes == 2 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>();
  py::array array(type, shape);  // C order, owning its memory
  auto* bits = static_cast<uint8_t*>(array.mutable_data());
  const uint64_t bytes = PictureBytes(format, width, height);
  // Zeroed, so that a picture the camera sent less of reads black.
  std::fill_n(bits, bytes, uint8_t{0});
  return {array, bits, bytes, bytes / static_cast<uint32_t>(height), height, format.bottomUp};
}

void Picture::Upright() const {
  if (!bottomUp) return;
  // Pairs of rows swapped through a small buffer by memcpy: about a third of the time a
  // reversing copy into a second picture takes, and many times faster than a byte-wise swap.
  uint8_t buffer[4096];
  for (int32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t* upper = bits + top * rowBytes;
    uint8_t* lower = bits + bottom * rowBytes;
    for (uint64_t at = 0; at < rowBytes; at += sizeof buffer) {
      const size_t n = std::min<uint64_t>(sizeof buffer, rowBytes - at);
      std::memcpy(buffer, upper + at, n);
      std::memcpy(upper + at, lower + at, n);
      std::memcpy(lower + at, buffer, n);
    }
  }
}

}  // namespace talcore_python
