// libpng writing into a growing buffer; a failure inside libpng jumps back to the setjmp.
#include "files/png_encoder.h"

#include <png.h>

#include <csetjmp>

namespace capture {

namespace {

// libpng hands over its output piece by piece, and each piece goes to the end of the vector that
// png_set_write_fn registered.
void AppendPng(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rows, int32_t width, int32_t height, int channels) {
  if (rows == nullptr || width <= 0 || height <= 0 || (channels != 1 && channels != 3)) return {};
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  // A null info short-circuits before setjmp runs. Otherwise setjmp returns 0 at first, and a
  // later libpng error returns here with a nonzero value, so the partly filled buffer is dropped
  // and the caller gets an empty vector.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed without padding: 5 RGB pixels take 15 bytes, so row 2 starts at byte 30.
  const size_t stride = static_cast<size_t>(width) * channels;
  for (int32_t y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace capture
