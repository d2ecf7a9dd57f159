// Compressed frames: layout for the host's 76-byte header swap, the host's quantisation
// tables in use, no Huffman tables in the stream, and a picture that libjpeg-turbo decodes
// once the standard Huffman tables are put in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;
using vcamtest::Window;

constexpr int kWidth = 640, kHeight = 480;

struct Segment {
  size_t offset;
  uint8_t marker;
  std::vector<uint8_t> payload;  // after the length field
};

// Marker segments from SOI up to and including SOS.
std::vector<Segment> Segments(const std::vector<uint8_t>& jpeg) {
  std::vector<Segment> out;
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    const size_t length = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    out.push_back({at, jpeg[at + 1],
                   std::vector<uint8_t>(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length)});
    if (jpeg[at + 1] == 0xDA) break;
    at += 2 + length;
  }
  return out;
}

// libjpeg's encoder writes the standard tables in the order the header template wants:
// luminance DC, luminance AC, chrominance DC, chrominance AC.
std::vector<uint8_t> StandardHuffmanSegments() {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 8;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(16 * 3, 128);
  for (int y = 0; y < 8; ++y) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> encoded(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  std::vector<uint8_t> dht;
  for (const Segment& s : Segments(encoded)) {
    if (s.marker != 0xC4) continue;
    dht.insert(dht.end(), encoded.begin() + s.offset,
               encoded.begin() + s.offset + 4 + s.payload.size());
  }
  return dht;
}

// The host's file: its 452-byte header (SOI, APP0, four DHT) then the frame from byte 76.
std::vector<uint8_t> WithHostHeader(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> file(frame.begin(), frame.begin() + 20);  // SOI and JFIF APP0
  const std::vector<uint8_t> dht = StandardHuffmanSegments();
  file.insert(file.end(), dht.begin(), dht.end());
  EXPECT_EQ(file.size(), 452u);
  file.insert(file.end(), frame.begin() + 76, frame.end());
  return file;
}

// Decodes to the luma plane; empty when libjpeg refuses the stream.
std::vector<uint8_t> DecodeLuma(const std::vector<uint8_t>& file, int* width, int* height) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  std::vector<uint8_t> luma;
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    cinfo.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    std::vector<uint8_t> row(cinfo.output_width * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&cinfo, rows, 1);
      for (size_t x = 0; x < cinfo.output_width; ++x) luma.push_back(row[x * 3]);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return luma;
}

class JpegFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Open(vcam.SocketPath()));
    // A steady picture: printed subject (no eye jitter), fixed exposure.
    vcam.Ctl("subject spoof on");
    ASSERT_TRUE(host.control.WriteRegister(1, 0));
    ASSERT_TRUE(host.Program(Window{kWidth, kHeight, kWidth, kHeight}));
  }
  std::vector<uint8_t> Frame(bool compressed) {
    EXPECT_TRUE(host.control.WriteRegister(10, compressed ? 16 : 0));
    return host.Still(kWidth * kHeight * 3);
  }

  DeviceDir dir;
  VcamProcess vcam{dir, {"--link-rate", "unlimited"}};
  Host host;
};

TEST_F(JpegFrameTest, LayoutCarriesTheHostsTablesAndNoHuffmanTables) {
  std::vector<uint8_t> block(256);
  for (int k = 0; k < 128; ++k) block[2 * k] = static_cast<uint8_t>(k < 64 ? 1 + k % 7 : 2 + k % 5);
  ASSERT_TRUE(host.control.WriteBlock(25, block));
  const std::vector<uint8_t> frame = Frame(true);
  ASSERT_GT(frame.size(), 600u);
  EXPECT_EQ(frame[0], 0xFF);
  EXPECT_EQ(frame[1], 0xD8);
  EXPECT_EQ(frame[frame.size() - 2], 0xFF);
  EXPECT_EQ(frame[frame.size() - 1], 0xD9);

  std::vector<uint8_t> tables;  // Pq/Tq byte, then 64 values, per table
  bool sawFrameHeader = false, sawScan = false;
  for (const Segment& s : Segments(frame)) {
    EXPECT_NE(s.marker, 0xC4) << "Huffman table at " << s.offset;
    if (s.marker == 0xDB) {
      EXPECT_GE(s.offset, 76u);
      if (tables.empty()) {
        EXPECT_EQ(s.offset, 76u) << "quantisation tables start at byte 76";
      }
      tables.insert(tables.end(), s.payload.begin(), s.payload.end());
    } else if (s.marker == 0xC0) {
      sawFrameHeader = true;
      EXPECT_EQ(s.payload,
                (std::vector<uint8_t>{8, kHeight >> 8, kHeight & 0xFF, kWidth >> 8, kWidth & 0xFF,
                                      3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1}));
    } else if (s.marker == 0xDA) {
      sawScan = true;
      EXPECT_EQ(s.payload, (std::vector<uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
    } else {
      EXPECT_TRUE(s.marker == 0xE0 || s.marker == 0xFE) << std::hex << +s.marker;
      EXPECT_LT(s.offset, 76u);
    }
  }
  EXPECT_TRUE(sawFrameHeader);
  EXPECT_TRUE(sawScan);
  ASSERT_EQ(tables.size(), 130u);
  EXPECT_EQ(tables[0], 0x00);
  EXPECT_EQ(tables[65], 0x01);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(tables[1 + k], block[2 * k]) << "luminance " << k;
    EXPECT_EQ(tables[66 + k], block[128 + 2 * k]) << "chrominance " << k;
  }
}

TEST_F(JpegFrameTest, DecodesToTheRawPictureOnceTheHeaderIsSwapped) {
  const std::vector<uint8_t> raw = Frame(false);
  ASSERT_EQ(raw.size(), size_t{kWidth} * kHeight * 2);
  const std::vector<uint8_t> frame = Frame(true);  // the default tables, none sent yet
  int width = 0, height = 0;
  const std::vector<uint8_t> luma = DecodeLuma(WithHostHeader(frame), &width, &height);
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  ASSERT_EQ(luma.size(), size_t{kWidth} * kHeight);
  double difference = 0;
  for (size_t i = 0; i < luma.size(); ++i) difference += std::abs(luma[i] - raw[2 * i]);
  EXPECT_LT(difference / static_cast<double>(luma.size()), 6.0);
}

TEST_F(JpegFrameTest, CorruptFaultGarblesTheDataAndDropsTheEnd) {
  const std::vector<uint8_t> good = Frame(true);
  vcam.Ctl("fault corrupt-jpeg on");
  const std::vector<uint8_t> bad = Frame(true);
  ASSERT_GT(bad.size(), 200u);
  EXPECT_FALSE(bad[bad.size() - 2] == 0xFF && bad[bad.size() - 1] == 0xD9);
  // Headers stay intact; only the frame number in the comment (bytes 62..71) moves on.
  EXPECT_TRUE(std::equal(bad.begin(), bad.begin() + 62, good.begin()));
  EXPECT_TRUE(std::equal(bad.begin() + 72, bad.begin() + 76 + 130, good.begin() + 72));
  EXPECT_NE(bad, good);
  vcam.Ctl("fault corrupt-jpeg off");
  const std::vector<uint8_t> again = Frame(true);
  EXPECT_EQ(again[again.size() - 1], 0xD9);
}

}  // namespace
