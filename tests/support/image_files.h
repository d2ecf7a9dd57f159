// Reading back the picture files the library writes: BMP files from the 1,064-byte bitmap
// information block the viewer and talctl pass, and JPEG files decoded by libjpeg-turbo (a
// decoder of its own, so that the library's files are checked by something other than itself).
// Users link JPEG::JPEG.
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A BMP file as the library writes it from the viewer's 1,064-byte information block.
struct Bmp {
  bool valid = false;
  int32_t width = 0;
  int32_t height = 0;
  int bitCount = 0;
  std::vector<uint8_t> pixels;  // bottom-up rows, as in the file but without their padding
};

inline Bmp ReadBmp(const std::string& path) {
  Bmp bmp;
  const std::vector<uint8_t> file = ReadWholeFile(path);
  constexpr size_t kPixelsAt = 14 + 1064;
  if (file.size() < kPixelsAt || file[0] != 'B' || file[1] != 'M') return bmp;
  if (Le32(&file[2]) != file.size() || Le32(&file[10]) != kPixelsAt || Le32(&file[14]) != 40)
    return bmp;
  bmp.width = static_cast<int32_t>(Le32(&file[18]));
  bmp.height = static_cast<int32_t>(Le32(&file[22]));
  bmp.bitCount = Le16(&file[28]);
  // Rows in the file are padded to a multiple of 4 bytes; `pixels` holds them packed.
  const size_t row = static_cast<size_t>(bmp.width) * (bmp.bitCount / 8);
  const size_t paddedRow = (row + 3) / 4 * 4;
  if (file.size() != kPixelsAt + paddedRow * bmp.height) return bmp;
  for (size_t y = 0; y < static_cast<size_t>(bmp.height); ++y) {
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(kPixelsAt + y * paddedRow);
    bmp.pixels.insert(bmp.pixels.end(), from, from + static_cast<std::ptrdiff_t>(row));
  }
  bmp.valid = true;
  return bmp;
}

struct DecodedJpeg {
  bool valid = false;
  int width = 0;
  int height = 0;
  int components = 0;
};

inline void JpegErrorExit(j_common_ptr info) {
  std::longjmp(*static_cast<std::jmp_buf*>(info->client_data), 1);
}

// Decodes a whole JPEG file with libjpeg-turbo; valid only when every scan line came out.
inline DecodedJpeg DecodeJpegFile(const std::string& path) {
  DecodedJpeg out;
  std::vector<uint8_t> file = ReadWholeFile(path);
  if (file.empty()) return out;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump;
  info.err = jpeg_std_error(&errors);
  errors.error_exit = JpegErrorExit;
  info.client_data = &jump;
  if (setjmp(jump) != 0) {
    jpeg_destroy_decompress(&info);
    return DecodedJpeg{};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  std::vector<uint8_t> row(static_cast<size_t>(info.output_width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
  }
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  const bool warned = errors.num_warnings != 0;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out.valid = !warned;
  return out;
}

}  // namespace testsupport
