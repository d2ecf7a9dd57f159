// The yardstick for the library's JPEG decoder: libjpeg-turbo writes camera-style streams
// (4:2:2, the host's quantisation tables, no Huffman table segment) from synthetic pictures and
// decodes any stream to raw planes with the integer transform, no upsampling. Also the byte
// surgery the tests do on streams: listing, dropping, merging and adding marker segments.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/jfif_header.h"

// jpeglib.h uses size_t and FILE without declaring them.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace mjpegref {

using Bytes = std::vector<uint8_t>;
// 64 quantisation values in natural (row-major) order.
using QuantTable = std::array<uint16_t, 64>;

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void JumpOut(j_common_ptr info) {
  auto* error = reinterpret_cast<ErrorJump*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// Errors jump out; warnings and notes (such as on 16-bit tables) stay quiet.
inline jpeg_error_mgr* Errors(ErrorJump& error) {
  jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOut;
  error.manager.output_message = [](j_common_ptr) {};
  return &error.manager;
}

// The camera's tables for a compression quality: twice the example tables of the standard,
// scaled by (100 - quality) / 100, at least 1.
inline std::array<QuantTable, 2> CameraQuantTables(int quality) {
  static constexpr uint16_t kLuminance[64] = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  static constexpr uint16_t kChrominance[64] = {
      17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
      99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  std::array<QuantTable, 2> tables{};
  for (int i = 0; i < 64; ++i) {
    const int luminance = 2 * kLuminance[i] * (100 - quality) / 100;
    const int chrominance = 2 * kChrominance[i] * (100 - quality) / 100;
    tables[0][i] = static_cast<uint16_t>(luminance == 0 ? 1 : luminance);
    tables[1][i] = static_cast<uint16_t>(chrominance == 0 ? 1 : chrominance);
  }
  return tables;
}

// A camera-like YUYV picture: a lit face-sized blob over a gradient, fine texture, hard edges
// and sensor noise, so that every coefficient position and code length gets used.
inline Bytes SyntheticYuyv(int width, int height, uint32_t seed) {
  Bytes yuyv(static_cast<size_t>(width) * height * 2);
  uint32_t state = seed * 2654435761u + 1;
  auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int>(state % 17) - 8;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width * 0.45) / (width * 0.25);
      const double dy = (y - height * 0.5) / (height * 0.35);
      const double blob = std::exp(-(dx * dx + dy * dy));
      double luma = 40 + 120 * blob + 60.0 * x / width + 25 * std::sin(x * 0.35 + y * 0.11);
      if ((x / 37 + y / 29) % 5 == 0) luma += 70;  // hard edges
      luma += noise();
      uint8_t* p = &yuyv[(static_cast<size_t>(y) * width + x) * 2];
      p[0] = static_cast<uint8_t>(std::clamp(luma, 0.0, 255.0));
      const double chroma =
          (x & 1) ? 128 + 30 * blob - 20.0 * y / height : 128 - 25 * blob + 15 * std::cos(y * 0.07);
      p[1] = static_cast<uint8_t>(std::clamp(chroma + noise(), 0.0, 255.0));
    }
  }
  return yuyv;
}

struct EncodeOptions {
  std::array<QuantTable, 2> tables = CameraQuantTables(75);
  std::vector<std::pair<int, std::string>> markers;  // written after the JFIF segment
};

// A stream as the camera writes it: SOI, JFIF, the given markers, DQT, SOF0, SOS, data, EOI,
// without Huffman tables. Tables with values above 255 are written with 16-bit precision; the
// frame header stays a baseline one, as the camera's decoder expects.
inline Bytes EncodeCameraStyle(const Bytes& yuyv, int width, int height,
                               const EncodeOptions& options = {}) {
  jpeg_compress_struct info{};
  ErrorJump error{};
  info.err = Errors(error);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    free(out);
    ADD_FAILURE() << "libjpeg-turbo: " << error.message;
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  info.raw_data_in = TRUE;
  info.dct_method = JDCT_ISLOW;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 1;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  for (int t = 0; t < 2; ++t) {
    unsigned int values[64];
    for (int i = 0; i < 64; ++i) values[i] = options.tables[t][i];
    jpeg_add_quant_table(&info, t, values, 100, FALSE);
    info.dc_huff_tbl_ptrs[t]->sent_table = TRUE;
    info.ac_huff_tbl_ptrs[t]->sent_table = TRUE;
  }
  jpeg_start_compress(&info, FALSE);
  for (const auto& [marker, text] : options.markers) {
    jpeg_write_marker(&info, marker, reinterpret_cast<const JOCTET*>(text.data()),
                      static_cast<unsigned int>(text.size()));
  }

  // Planes of one 8-row band, padded to whole MCUs by repeating the last column and row.
  const int paddedWidth = (width + 15) / 16 * 16;
  Bytes planes[3] = {Bytes(paddedWidth * 8), Bytes(paddedWidth / 2 * 8),
                     Bytes(paddedWidth / 2 * 8)};
  JSAMPROW rows[3][8];
  for (int c = 0; c < 3; ++c) {
    const int planeWidth = c == 0 ? paddedWidth : paddedWidth / 2;
    for (int r = 0; r < 8; ++r) rows[c][r] = planes[c].data() + r * planeWidth;
  }
  for (int band = 0; band < height; band += 8) {
    for (int r = 0; r < 8; ++r) {
      const uint8_t* src = &yuyv[static_cast<size_t>(std::min(band + r, height - 1)) * width * 2];
      for (int x = 0; x < paddedWidth; ++x) {
        const int sx = std::min(x, width - 1);
        rows[0][r][x] = src[sx * 2];
      }
      for (int x = 0; x < paddedWidth / 2; ++x) {
        const int pair = std::min(x * 2, (width - 1) & ~1);
        rows[1][r][x] = src[pair * 2 + 1];
        rows[2][r][x] = src[std::min(pair * 2 + 3, width * 2 - 1)];
      }
    }
    JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
    jpeg_write_raw_data(&info, arrays, 8);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes stream(out, out + outSize);
  free(out);
  // Extended-precision tables make libjpeg-turbo call the frame extended sequential; the
  // coding is baseline all the same.
  for (size_t i = 2; i + 1 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0xC1) {
      stream[i + 1] = 0xC0;
      break;
    }
  }
  return stream;
}

struct Segment {
  int marker;
  size_t start;  // offset of the marker
  size_t size;   // marker and segment
};

// The marker segments from after SOI up to and including the scan header.
inline std::vector<Segment> Segments(const Bytes& stream) {
  std::vector<Segment> segments;
  size_t at = 2;
  while (at + 4 <= stream.size() && stream[at] == 0xFF) {
    const int marker = 0xFF00 | stream[at + 1];
    const size_t size = 2 + (stream[at + 2] << 8 | stream[at + 3]);
    segments.push_back({marker, at, size});
    if (marker == 0xFFDA) break;
    at += size;
  }
  return segments;
}

inline size_t EntropyStart(const Bytes& stream) {
  const Segment scan = Segments(stream).back();
  return scan.start + scan.size;
}

inline Bytes WithoutSegments(const Bytes& stream, int marker) {
  Bytes out(stream.begin(), stream.begin() + 2);
  size_t at = 2;
  for (const Segment& s : Segments(stream)) {
    if (s.marker != marker)
      out.insert(out.end(), stream.begin() + s.start, stream.begin() + s.start + s.size);
    at = s.start + s.size;
  }
  out.insert(out.end(), stream.begin() + at, stream.end());
  return out;
}

// `segment` (marker included) placed in front of the first segment with marker `before`.
inline Bytes WithSegmentBefore(const Bytes& stream, int before, const Bytes& segment) {
  for (const Segment& s : Segments(stream)) {
    if (s.marker == before) {
      Bytes out = stream;
      out.insert(out.begin() + s.start, segment.begin(), segment.end());
      return out;
    }
  }
  ADD_FAILURE() << "no segment " << std::hex << before;
  return stream;
}

// Every DQT segment's tables gathered into one segment where the first one was.
inline Bytes WithMergedQuantTables(const Bytes& stream) {
  Bytes tables;
  for (const Segment& s : Segments(stream)) {
    if (s.marker == 0xFFDB)
      tables.insert(tables.end(), stream.begin() + s.start + 4, stream.begin() + s.start + s.size);
  }
  const size_t length = tables.size() + 2;
  Bytes merged = {0xFF, 0xDB, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  merged.insert(merged.end(), tables.begin(), tables.end());
  return WithSegmentBefore(WithoutSegments(stream, 0xFFDB), 0xFFC0, merged);
}

// The four standard Huffman tables put back in front, so that any decoder reads the stream.
inline Bytes WithHuffmanTables(const Bytes& stream) {
  constexpr size_t kTablesStart = 20;  // after SOI and APP0 in the JFIF header
  const size_t tables = talcore::kJfifHeader.size() - kTablesStart;
  // Sized once and copied into place: growing a 2-byte vector draws a false out-of-bounds
  // warning from GCC 12 at -O3.
  Bytes out(stream.size() + tables);
  std::copy(stream.begin(), stream.begin() + 2, out.begin());
  std::copy(talcore::kJfifHeader.begin() + kTablesStart, talcore::kJfifHeader.end(),
            out.begin() + 2);
  std::copy(stream.begin() + 2, stream.end(), out.begin() + 2 + static_cast<ptrdiff_t>(tables));
  return out;
}

struct Picture {
  int width = 0;
  int height = 0;
  Bytes yuyv;  // width x height, top row first
};

// libjpeg-turbo's raw-data decode (integer transform, no upsampling) of a stream that carries
// its Huffman tables, laid out as YUYV.
inline Picture ReferenceDecode(const Bytes& stream) {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  info.err = Errors(error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    ADD_FAILURE() << "libjpeg-turbo: " << error.message;
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&info, TRUE);
  info.raw_data_out = TRUE;
  info.do_fancy_upsampling = FALSE;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  Picture picture;
  picture.width = static_cast<int>(info.image_width);
  picture.height = static_cast<int>(info.image_height);
  picture.yuyv.resize(static_cast<size_t>(picture.width) * picture.height * 2);
  const int planeWidth[3] = {static_cast<int>(info.comp_info[0].width_in_blocks) * 8,
                             static_cast<int>(info.comp_info[1].width_in_blocks) * 8,
                             static_cast<int>(info.comp_info[2].width_in_blocks) * 8};
  Bytes planes[3];
  JSAMPROW rows[3][8];
  for (int c = 0; c < 3; ++c) {
    planes[c].resize(static_cast<size_t>(planeWidth[c]) * 8);
    for (int r = 0; r < 8; ++r) rows[c][r] = planes[c].data() + r * planeWidth[c];
  }
  while (info.output_scanline < info.output_height) {
    const int band = static_cast<int>(info.output_scanline);
    JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
    jpeg_read_raw_data(&info, arrays, 8);
    for (int r = 0; r < 8 && band + r < picture.height; ++r) {
      uint8_t* out = &picture.yuyv[static_cast<size_t>(band + r) * picture.width * 2];
      for (int x = 0; x < picture.width; ++x) {
        out[2 * x] = rows[0][r][x];
        out[2 * x + 1] = (x & 1) ? rows[2][r][x / 2] : rows[1][r][x / 2];
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

// Where two YUYV pictures first differ, or an empty string.
inline std::string FirstDifference(const Bytes& actual, const Bytes& expected, int width) {
  if (actual.size() != expected.size()) return "sizes differ";
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      const size_t row = i / (static_cast<size_t>(width) * 2);
      const size_t column = i % (static_cast<size_t>(width) * 2) / 2;
      return "row " + std::to_string(row) + " pixel " + std::to_string(column) + " byte " +
             std::to_string(i % 2) + ": " + std::to_string(actual[i]) + " instead of " +
             std::to_string(expected[i]);
    }
  }
  return {};
}

}  // namespace mjpegref
