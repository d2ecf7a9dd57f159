// The JFIF header checked against an independent JPEG codec: libjpeg-turbo, loaded at run time,
// writes the same start segments and the same four standard Huffman tables, and decodes a file
// saved from a camera-style frame (no Huffman tables, 76 bytes of its own start) exactly as it
// decodes its own output.
#include "image/jfif_header.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "talcore.h"

// Declarations only: the library is opened with dlopen, so the test binary needs no link to it.
#include <jpeglib.h>

namespace {

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

class LibJpeg {
 public:
  // Null when the shared library is not installed.
  static const LibJpeg* Get() {
    static const LibJpeg* instance = [] {
      void* handle = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
      if (!handle) return static_cast<LibJpeg*>(nullptr);
      auto* lib = new LibJpeg;
      bool ok = true;
      auto bind = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        ok = ok && function != nullptr;
      };
      bind(lib->stdError, "jpeg_std_error");
      bind(lib->createCompress, "jpeg_CreateCompress");
      bind(lib->setDefaults, "jpeg_set_defaults");
      bind(lib->setQuality, "jpeg_set_quality");
      bind(lib->memDest, "jpeg_mem_dest");
      bind(lib->startCompress, "jpeg_start_compress");
      bind(lib->writeScanlines, "jpeg_write_scanlines");
      bind(lib->finishCompress, "jpeg_finish_compress");
      bind(lib->destroyCompress, "jpeg_destroy_compress");
      bind(lib->createDecompress, "jpeg_CreateDecompress");
      bind(lib->memSrc, "jpeg_mem_src");
      bind(lib->readHeader, "jpeg_read_header");
      bind(lib->startDecompress, "jpeg_start_decompress");
      bind(lib->readScanlines, "jpeg_read_scanlines");
      bind(lib->finishDecompress, "jpeg_finish_decompress");
      bind(lib->destroyDecompress, "jpeg_destroy_decompress");
      return ok ? lib : nullptr;
    }();
    return instance;
  }

  // Baseline JPEG of an RGB picture with the library's default (standard) Huffman tables.
  std::vector<uint8_t> Encode(std::vector<uint8_t> rgb, int width, int height) const {
    jpeg_compress_struct info{};
    ErrorJump error{};
    info.err = stdError(&error.manager);
    error.manager.error_exit = JumpOut;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
      destroyCompress(&info);
      std::free(buffer);
      return {};
    }
    createCompress(&info, JPEG_LIB_VERSION, sizeof info);
    memDest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    setDefaults(&info);
    setQuality(&info, 90, TRUE);
    startCompress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = rgb.data() + info.next_scanline * width * 3;
      writeScanlines(&info, &row, 1);
    }
    finishCompress(&info);
    destroyCompress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
  }

  // False when the library rejects the file.
  bool Decode(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgb) const {
    jpeg_decompress_struct info{};
    ErrorJump error{};
    info.err = stdError(&error.manager);
    error.manager.error_exit = JumpOut;
    if (setjmp(error.jump)) {
      destroyDecompress(&info);
      return false;
    }
    createDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    memSrc(&info, file.data(), file.size());
    readHeader(&info, TRUE);
    info.out_color_space = JCS_RGB;
    startDecompress(&info);
    rgb.resize(size_t{info.output_width} * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = rgb.data() + size_t{info.output_scanline} * info.output_width * 3;
      readScanlines(&info, &row, 1);
    }
    finishDecompress(&info);
    destroyDecompress(&info);
    return true;
  }

 private:
  decltype(&jpeg_std_error) stdError;
  decltype(&jpeg_CreateCompress) createCompress;
  decltype(&jpeg_set_defaults) setDefaults;
  decltype(&jpeg_set_quality) setQuality;
  decltype(&jpeg_mem_dest) memDest;
  decltype(&jpeg_start_compress) startCompress;
  decltype(&jpeg_write_scanlines) writeScanlines;
  decltype(&jpeg_finish_compress) finishCompress;
  decltype(&jpeg_destroy_compress) destroyCompress;
  decltype(&jpeg_CreateDecompress) createDecompress;
  decltype(&jpeg_mem_src) memSrc;
  decltype(&jpeg_read_header) readHeader;
  decltype(&jpeg_start_decompress) startDecompress;
  decltype(&jpeg_read_scanlines) readScanlines;
  decltype(&jpeg_finish_decompress) finishDecompress;
  decltype(&jpeg_destroy_decompress) destroyDecompress;
};

// A JPEG stream cut at its markers: the application segments, the Huffman table segments, the
// other segments before the scan, and the scan with everything after it.
struct Segments {
  std::vector<uint8_t> application, huffman, others, scan;
};

Segments Split(const std::vector<uint8_t>& jpeg) {
  Segments s;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA) {
    const size_t end = at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    const uint8_t marker = jpeg[at + 1];
    auto& into = marker == 0xC4 ? s.huffman : (marker & 0xF0) == 0xE0 ? s.application : s.others;
    into.insert(into.end(), jpeg.begin() + at, jpeg.begin() + end);
    at = end;
  }
  s.scan.assign(jpeg.begin() + at, jpeg.end());
  return s;
}

TEST(JfifHeader, MatchesAnIndependentCodecAndMakesDecodableFiles) {
  const LibJpeg* jpeg = LibJpeg::Get();
  if (!jpeg) GTEST_SKIP() << "libjpeg.so.62 is not installed";

  constexpr int kWidth = 96;
  constexpr int kHeight = 64;
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  unsigned noise = 1;
  for (size_t i = 0; i < rgb.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    rgb[i] = static_cast<uint8_t>((i % 291) + (noise >> 26));
  }
  const std::vector<uint8_t> reference = jpeg->Encode(rgb, kWidth, kHeight);
  ASSERT_GT(reference.size(), 20u);
  const Segments segments = Split(reference);

  const auto& header = talcore::kJfifHeader;
  // Start of image and the APP0 segment are the first 20 bytes of both.
  EXPECT_TRUE(std::equal(header.begin(), header.begin() + 20, reference.begin()));
  EXPECT_EQ(std::vector<uint8_t>(header.begin() + 20, header.end()), segments.huffman);

  // The camera's frame: its own 76-byte start, then tables, frame header and scan, but no
  // Huffman tables.
  std::vector<uint8_t> frame = {0xFF, 0xD8};
  frame.resize(talcore::kCompressedFrameSkipBytes, 0x5A);
  frame.insert(frame.end(), segments.others.begin(), segments.others.end());
  frame.insert(frame.end(), segments.scan.begin(), segments.scan.end());

  const auto path = std::filesystem::temp_directory_path() / "talcore-jfif-test.jpg";
  ASSERT_EQ(OcSaveJpgA(path.c_str(), frame.data(), frame.size()), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  EXPECT_EQ(file.size(), frame.size() + 376);

  std::vector<uint8_t> expected, decoded;
  ASSERT_TRUE(jpeg->Decode(reference, expected));
  ASSERT_TRUE(jpeg->Decode(file, decoded));
  EXPECT_EQ(decoded, expected);
}

}  // namespace
