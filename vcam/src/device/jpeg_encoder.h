// Compressed transfer: baseline JPEG, 4:2:2, with the host's quantisation tables and the
// standard Huffman tables left out of the stream. The frame starts with SOI, a JFIF APP0 and a
// comment segment that together fill exactly kJpegHostHeaderBytes, so the quantisation tables
// begin at that offset (the host puts its own header, with the Huffman tables, in place of
// those first bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// jpeglib.h uses size_t and FILE without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace vcam::device {

inline constexpr size_t kJpegHostHeaderBytes = 76;
// Offset of the decimal frame counter inside the comment segment.
inline constexpr size_t kJpegCounterOffset = 62;
inline constexpr size_t kJpegCounterDigits = 10;

// 128 quantisation values in zig-zag order, luminance then chrominance.
using QuantTables = std::array<uint16_t, 128>;

// The example tables of the JPEG standard (quality 50), used until the host sends its own.
QuantTables StandardQuantTables();

// Reads the 256-byte register block: 128 little-endian words.
QuantTables QuantTablesFromBlock(const uint8_t* block);

struct EncodedFrame {
  size_t size = 0;          // bytes written (cut at the buffer's end)
  size_t entropyStart = 0;  // first byte after the scan header
};

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Encodes a YUYV frame into out[0..capacity). A stream longer than the buffer is cut.
  EncodedFrame Encode(const uint8_t* yuyv, int width, int height, const QuantTables& tables,
                      uint64_t frameNumber, uint8_t* out, size_t capacity);

 private:
  struct Destination {
    jpeg_destination_mgr manager;
    uint8_t* buffer;
    size_t capacity;
    size_t overflow;  // bytes dropped past the end
    std::array<uint8_t, 4096> spill;
  };
  static void InitDestination(j_compress_ptr cinfo);
  static boolean EmptyOutput(j_compress_ptr cinfo);
  static void TermDestination(j_compress_ptr cinfo);

  void SplitRows(const uint8_t* yuyv, int width, int height, int firstRow);

  jpeg_compress_struct cinfo_{};
  jpeg_error_mgr errors_{};
  Destination destination_{};
  // Planar rows of one 8-line band: Y padded to whole MCUs, Cb and Cr at half width.
  std::vector<uint8_t> planes_[3];
  std::array<JSAMPROW, 8> rows_[3]{};
  int planeWidth_[3]{};
};

// Writes `frameNumber` as fixed-width decimal into the comment segment of an encoded frame.
void StampJpegCounter(uint8_t* frame, uint64_t frameNumber);

}  // namespace vcam::device
