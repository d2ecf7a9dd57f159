// Reading back the images an iris record carries, and PNG stills, from real files, with the
// reference decoders: OpenJPEG for JPEG 2000 and libpng for PNG (8-bit grey or RGB). Users link
// openjp2 and PNG::PNG.
#pragma once

#include <openjpeg.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Test `valid` first: sizes and `components` can be filled in although it is false. In a valid
// image `rows` holds width * height bytes without row padding, so pixel (x, y) is rows[y * width +
// x].
struct GreyImage {
  bool valid = false;
  int width = 0, height = 0;
  int components = 0;
  std::vector<uint8_t> rows;  // top-down
};

inline GreyImage DecodeJp2File(const std::string& path) {
  GreyImage out;
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  if (stream == nullptr) return out;
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* image = nullptr;
  // OpenJPEG needs these calls in this order; the first one to fail skips the rest, and `out`
  // stays invalid.
  if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
      opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
    const opj_image_comp_t& c = image->comps[0];
    out.width = static_cast<int>(c.w);
    out.height = static_cast<int>(c.h);
    out.components = static_cast<int>(image->numcomps);
    out.valid = c.prec == 8 && c.sgnd == 0;
    // Only component 0 is copied, while `components` reports how many the file has, so a caller
    // expecting grey must check for 1.
    for (size_t i = 0; i < size_t(c.w) * c.h; ++i) out.rows.push_back(uint8_t(c.data[i]));
  }
  // Reading the header may have allocated the image even when decoding failed later, so it is
  // freed outside the success branch.
  if (image != nullptr) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return out;
}

// libpng's reading from an open file; a failure jumps back here and leaves `out` invalid.
inline void ReadPng(std::FILE* file, GreyImage& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    out.valid = false;
    return;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.components = png_get_channels(png, info);
  const int colour = png_get_color_type(png, info);
  const bool eightBits = (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_RGB) &&
                         png_get_bit_depth(png, info) == 8;
  out.rows.resize(size_t(out.width) * out.height * out.components);
  for (int y = 0; y < out.height; ++y)
    png_read_row(png, out.rows.data() + size_t(y) * out.width * out.components, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out.valid = eightBits;
}

inline GreyImage DecodePngFile(const std::string& path) {
  GreyImage out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  // Returns normally even after a libpng error, so the file is closed on either outcome.
  ReadPng(file, out);
  std::fclose(file);
  return out;
}

}  // namespace testsupport
