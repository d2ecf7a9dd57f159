// Pixel formats and picture arrays.
#include "pictures.h"

#include "talcore.h"

namespace py = pybind11;

namespace talcore_python {

namespace {

// Describes each pixel format in one table row and builds arrays from it that the library fills
// and Python reads without a copy. FindPixelFormat picks the row by name, and NewPicture turns its
// channels, item size and row order into shape and strides. The rows are constants, so references
// to them stay valid for the whole process.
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
    // Skipped before the name is compared, so a format for decoding only is refused like an
    // unknown word and is not listed among the choices.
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
    const long long value = side.cast<long long>();
    // Checked while still 64 bits wide, so the narrowing below cannot change the value.
    if (value < 1 || value > kLargestSide)
      throw py::value_error(std::string(argument) + " sides must be 1 to " +
                            std::to_string(kLargestSide) + ", not " + std::to_string(value));
    sides[i] = static_cast<int32_t>(value);
  }
  return std::make_pair(sides[0], sides[1]);
}

Picture NewPicture(const PixelFormat& format, int32_t width, int32_t height) {
  const py::ssize_t pixelBytes = format.channels * format.itemBytes;
  // Widened before multiplying: 65535 x 65535 pixels of 4 bytes are 17179344900 bytes, beyond 32
  // bits.
  const py::ssize_t rowBytes = py::ssize_t{width} * pixelBytes;
  const py::ssize_t bytes = rowBytes * height;
  // The owner: one block of bytes, zeroed, so a picture the camera sent less of reads black.
  py::array_t<uint8_t> owner(bytes);
  std::fill_n(owner.mutable_data(), bytes, uint8_t{0});
  uint8_t* bits = owner.mutable_data();

  // For 640x480 bgr24 the shape becomes (480, 640, 3) and the strides (1920, 3, 1). Being
  // bottom-up, the view then starts at byte 479 x 1920 = 919680 with a row stride of -1920. Height
  // must be at least 1, or the start would lie before the block.
  std::vector<py::ssize_t> shape = {height, width};
  std::vector<py::ssize_t> strides = {rowBytes, pixelBytes};
  if (format.channels > 1) {
    shape.push_back(format.channels);
    strides.push_back(format.itemBytes);
  }
  uint8_t* first = bits;
  if (format.bottomUp) {  // the top row is the last the library wrote: walk the rows backwards
    first = bits + (height - 1) * rowBytes;
    strides[0] = -rowBytes;
  }
  const py::dtype type =
      format.itemBytes == 2 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>();
  // Naming the owner as base makes NumPy share the block and keep it alive; without a base
  // pybind11 would copy the data, and what the library writes to `bits` would never show.
  py::array view(type, shape, strides, first, owner);
  return {view, bits, static_cast<uint64_t>(bytes)};
}

}  // namespace talcore_python
