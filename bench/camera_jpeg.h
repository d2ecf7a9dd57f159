// Camera-style JPEG streams for the benchmarks: 4:2:2, written by libjpeg-turbo from a textured
// picture with the camera's look at one of several levels of detail and at the camera's
// qualities, with no Huffman table segment as the camera sends them, and the same stream with
// the standard tables put in front for decoders that need them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "image/jfif_header.h"

// jpeglib.h uses size_t and FILE without declaring them.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace camerajpeg {

using Bytes = std::vector<uint8_t>;

// How busy a picture is: the sensor noise's amplitude, and the strength of the fine texture
// (skin, hair, iris) laid over the smooth shapes. At quality 75 smooth, a plain subject, comes
// to about 0.6 bits a pixel; textured and busy to about 1.2 and 1.7, as a camera's frames of a
// textured scene do.
struct Detail {
  const char* name;
  int noise;       // noise from -noise to noise - 1
  double texture;  // amplitude of the fine texture
};
inline constexpr Detail kSmooth{"smooth", 4, 0};
inline constexpr Detail kTextured{"textured", 8, 8};
inline constexpr Detail kBusy{"busy", 12, 16};

// Planes of a picture with the camera's look: a lit subject over a darker gradient, skin-like
// texture, a few hard edges and sensor noise.
struct Planes {
  int width, height;
  Bytes y, cb, cr;  // cb and cr at half width
};

inline Planes CameraLikePicture(int width, int height, const Detail& detail) {
  Planes p{width, height, Bytes(size_t(width) * height), Bytes(size_t(width / 2) * height),
           Bytes(size_t(width / 2) * height)};
  uint32_t noise = 12345;
  auto next = [&noise, &detail] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<int>((noise >> 16) % (2 * detail.noise)) - detail.noise;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x % 1280 - 640.0) / 500.0, dy = (y - height * 0.5) / (height * 0.6);
      const double light = std::exp(-(dx * dx + dy * dy));
      double luma = 50 + 150 * light + 12 * std::sin(x * 0.21) * std::cos(y * 0.17);
      luma += detail.texture * std::sin(x * 1.3 + 2 * std::sin(y * 0.7)) *
              std::cos(y * 1.1 + 3 * std::sin(x * 0.05));
      if ((x / 97 + y / 61) % 7 == 0) luma *= 0.6;
      luma += next();
      p.y[size_t(y) * width + x] = static_cast<uint8_t>(std::fmin(255, std::fmax(0, luma)));
      if (x % 2 == 0) {
        const size_t c = size_t(y) * (width / 2) + x / 2;
        p.cb[c] = static_cast<uint8_t>(118 - 10 * light + next() / 2);
        p.cr[c] = static_cast<uint8_t>(140 + 14 * light + next() / 2);
      }
    }
  }
  return p;
}

// The camera's stream: no Huffman table segment.
inline Bytes EncodeCameraStyle(const Planes& p, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(p.width);
  info.image_height = static_cast<JDIMENSION>(p.height);
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  jpeg_set_quality(&info, quality, TRUE);
  info.raw_data_in = TRUE;
  info.dct_method = JDCT_ISLOW;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 1;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  for (int t = 0; t < 2; ++t) {
    info.dc_huff_tbl_ptrs[t]->sent_table = TRUE;
    info.ac_huff_tbl_ptrs[t]->sent_table = TRUE;
  }
  jpeg_start_compress(&info, FALSE);
  JSAMPROW rows[3][8];
  for (int band = 0; band < p.height; band += 8) {
    for (int r = 0; r < 8; ++r) {
      rows[0][r] = const_cast<uint8_t*>(&p.y[size_t(band + r) * p.width]);
      rows[1][r] = const_cast<uint8_t*>(&p.cb[size_t(band + r) * (p.width / 2)]);
      rows[2][r] = const_cast<uint8_t*>(&p.cr[size_t(band + r) * (p.width / 2)]);
    }
    JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
    jpeg_write_raw_data(&info, arrays, 8);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes stream(out, out + size);
  free(out);
  return stream;
}

inline Bytes WithHuffmanTables(const Bytes& stream) {
  constexpr size_t kTablesStart = 20;  // after SOI and APP0 in the JFIF header
  const Bytes tables(talcore::kJfifHeader.begin() + kTablesStart, talcore::kJfifHeader.end());
  Bytes out(stream.begin(), stream.begin() + 2);
  out.insert(out.end(), tables.begin(), tables.end());
  out.insert(out.end(), stream.begin() + 2, stream.end());
  return out;
}

struct Streams {
  Bytes camera, withTables;
  double bitsPerPixel;  // of the camera's stream
};

// Made once per picture: the encoding takes longer than many decodes. A deque, so that the
// streams handed out earlier stay where they are.
inline const Streams& StreamsFor(int width, int height, const Detail& detail, int quality) {
  struct Made {
    int width, height;
    const Detail* detail;
    int quality;
    Streams streams;
  };
  static std::deque<Made> made;
  for (const Made& m : made) {
    if (m.width == width && m.height == height && m.detail == &detail && m.quality == quality) {
      return m.streams;
    }
  }
  Bytes camera = EncodeCameraStyle(CameraLikePicture(width, height, detail), quality);
  const double bits = 8.0 * static_cast<double>(camera.size()) / (double(width) * height);
  made.push_back({width, height, &detail, quality, {camera, WithHuffmanTables(camera), bits}});
  return made.back().streams;
}

}  // namespace camerajpeg
