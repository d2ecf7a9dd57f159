// YUYV conversions: the formulas' known values, the vector kernels against the scalar
// reference (every U, V pair and random frames of awkward widths), bottom-up row order and
// the sizes that write nothing.
#include "image/pixel_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using talcore::ConvertYuyv;
using talcore::SimdLevel;
using talcore::YuyvStores;
using talcore::YuyvTarget;

constexpr YuyvTarget kTargets[] = {YuyvTarget::Bgr24, YuyvTarget::Rgb565, YuyvTarget::Gray8,
                                   YuyvTarget::Bgrx32};

// The levels this processor runs, the scalar reference first.
std::vector<SimdLevel> RunnableLevels() {
  std::vector<SimdLevel> levels;
  for (SimdLevel level :
       {SimdLevel::Scalar, SimdLevel::Ssse3, SimdLevel::Avx2, SimdLevel::Avx512}) {
    if (level <= talcore::HostSimdLevel()) levels.push_back(level);
  }
  return levels;
}

// Converts into a buffer that is filled with a marker and has guards on both sides, the picture
// starting `offset` bytes past a 64-byte boundary, and checks that the guards are untouched.
std::vector<uint8_t> Convert(YuyvTarget target, SimdLevel level, int width, int rows,
                             const std::vector<uint8_t>& source,
                             YuyvStores stores = YuyvStores::Cached, int offset = 0) {
  constexpr int kGuard = 128;
  const size_t size = static_cast<size_t>(width) * rows * talcore::BytesPerPixel(target);
  std::vector<uint8_t> buffer(size + 2 * kGuard + 64, 0xA5);
  const auto address = reinterpret_cast<uintptr_t>(buffer.data()) + kGuard;
  uint8_t* picture = buffer.data() + kGuard + (64 - address % 64) % 64 + offset;
  ConvertYuyv(target, level, stores, picture, width, rows, source.data());
  for (const uint8_t* b = buffer.data(); b < buffer.data() + buffer.size(); ++b) {
    if (b == picture) b += size;
    if (b < buffer.data() + buffer.size()) {
      EXPECT_EQ(*b, 0xA5) << "written outside the picture at " << (b - picture);
    }
  }
  return std::vector<uint8_t>(picture, picture + size);
}

TEST(PixelConvert, KnownValuesOnEveryLevel) {
  struct Case {
    uint8_t y, u, v;
    uint8_t blue, green, red;
    uint16_t rgb565;
  } cases[] = {
      {128, 128, 128, 128, 128, 128, 0x8410},
      {255, 255, 128, 255, 212, 255, 0xFEBF},  // blue 475 clamped
      {0, 128, 0, 0, 89, 0, 0x02C0},           // red -175 clamped; green 91648 >> 10
      {100, 128, 129, 100, 99, 101, 0x630C},   // green floors -716 / 1024 to -1
      {100, 127, 128, 98, 100, 100, 0x632C},   // blue floors -1774 / 1024 to -2
      {0, 0, 255, 0, 0, 173, 0xA800},
  };
  // 72 pixels: the vector kernels do the first 64 (or 16 or 32 at a time), the scalar tail the
  // rest.
  constexpr int kWidth = 72;
  for (const Case& c : cases) {
    std::vector<uint8_t> source;
    for (int p = 0; p < kWidth / 2; ++p) source.insert(source.end(), {c.y, c.u, c.y, c.v});
    for (SimdLevel level : RunnableLevels()) {
      SCOPED_TRACE(testing::Message() << "Y " << int{c.y} << " U " << int{c.u} << " V " << int{c.v}
                                      << " level " << int(level));
      const auto bgr = Convert(YuyvTarget::Bgr24, level, kWidth, 1, source);
      const auto bgrx = Convert(YuyvTarget::Bgrx32, level, kWidth, 1, source);
      const auto rgb565 = Convert(YuyvTarget::Rgb565, level, kWidth, 1, source);
      const auto gray = Convert(YuyvTarget::Gray8, level, kWidth, 1, source);
      for (int i = 0; i < kWidth; ++i) {
        ASSERT_EQ(bgr[3 * i], c.blue) << i;
        ASSERT_EQ(bgr[3 * i + 1], c.green) << i;
        ASSERT_EQ(bgr[3 * i + 2], c.red) << i;
        ASSERT_EQ((std::vector<uint8_t>(bgrx.begin() + 4 * i, bgrx.begin() + 4 * i + 4)),
                  (std::vector<uint8_t>{c.blue, c.green, c.red, 0}))
            << i;
        ASSERT_EQ(rgb565[2 * i] | rgb565[2 * i + 1] << 8, c.rgb565) << i;
        ASSERT_EQ(gray[i], c.y) << i;
      }
    }
  }
}

// Every U, V pair once per row position, with luminance spread over its range; any rounding or
// overflow slip of a vector kernel shows as a difference from the reference.
TEST(PixelConvert, VectorKernelsMatchReferenceOnEveryChromaPair) {
  constexpr int kWidth = 512;
  constexpr int kRows = 256;
  std::vector<uint8_t> source(kWidth * 2 * kRows);
  for (int u = 0; u < kRows; ++u) {
    for (int v = 0; v < kWidth / 2; ++v) {
      uint8_t* pair = &source[(u * kWidth / 2 + v) * 4];
      pair[0] = static_cast<uint8_t>(u * 7 + v);
      pair[1] = static_cast<uint8_t>(u);
      pair[2] = static_cast<uint8_t>(v * 13 + u);
      pair[3] = static_cast<uint8_t>(v);
    }
  }
  for (YuyvTarget target : kTargets) {
    const auto reference = Convert(target, SimdLevel::Scalar, kWidth, kRows, source);
    for (SimdLevel level : RunnableLevels()) {
      EXPECT_EQ(Convert(target, level, kWidth, kRows, source), reference)
          << "target " << int(target) << " level " << int(level);
    }
  }
}

TEST(PixelConvert, VectorKernelsMatchReferenceOnAwkwardSizes) {
  std::mt19937 random(12345);
  const int widths[] = {1, 2, 6, 15, 16, 18, 30, 32, 34, 46, 62, 64, 66, 98, 130, 641, 1282};
  for (int width : widths) {
    for (int rows : {1, 3, 7}) {
      std::vector<uint8_t> source(static_cast<size_t>(width) * 2 * rows);
      for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
      for (YuyvTarget target : kTargets) {
        const auto reference = Convert(target, SimdLevel::Scalar, width, rows, source);
        for (SimdLevel level : RunnableLevels()) {
          ASSERT_EQ(Convert(target, level, width, rows, source), reference)
              << "width " << width << " rows " << rows << " target " << int(target) << " level "
              << int(level);
        }
      }
    }
  }
}

// Streaming stores need an aligned destination: rows that start anywhere relative to a 64-byte
// boundary, even and odd, wide and narrow, come out as through the cache.
TEST(PixelConvert, StreamingStoresWriteTheSamePicture) {
  std::mt19937 random(777);
  for (int width : {2, 62, 64, 66, 127, 130, 641, 1282}) {
    constexpr int kRows = 3;
    std::vector<uint8_t> source(static_cast<size_t>(width) * 2 * kRows);
    for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
    for (YuyvTarget target : kTargets) {
      const auto reference = Convert(target, SimdLevel::Scalar, width, kRows, source);
      for (SimdLevel level : RunnableLevels()) {
        for (int offset : {0, 1, 2, 3, 16, 33, 62}) {
          ASSERT_EQ(Convert(target, level, width, kRows, source, YuyvStores::Streaming, offset),
                    reference)
              << "width " << width << " target " << int(target) << " level " << int(level)
              << " offset " << offset;
        }
      }
    }
  }
}

TEST(PixelConvert, FirstSourceRowBecomesLastDestinationRow) {
  const std::vector<uint8_t> source = {10, 128, 20, 128, 30, 128, 40, 128};
  uint8_t gray[4] = {};
  talcore::ConvertYuyvToGray8(gray, 2, 2, source.data());
  EXPECT_EQ(std::vector<uint8_t>(gray, gray + 4), (std::vector<uint8_t>{30, 40, 10, 20}));

  // Same order for colour: rows of 8 neutral grey pixels whose level names the source row.
  std::vector<uint8_t> rows;
  for (uint8_t level : {50, 60, 70}) {
    for (int p = 0; p < 4; ++p) rows.insert(rows.end(), {level, 128, level, 128});
  }
  std::vector<uint8_t> bgr(8 * 3 * 3);
  talcore::ConvertYuyvToBgr24(bgr.data(), 8, 3, rows.data());
  EXPECT_EQ(bgr[0], 70);
  EXPECT_EQ(bgr[24], 60);
  EXPECT_EQ(bgr[48], 50);
}

TEST(PixelConvert, OddWidthGivesTheLonePixelItsOwnLuminanceAsGrey) {
  // Three pixels: one pair with strong chroma, then a lone Y 90 followed by a U byte.
  const std::vector<uint8_t> source = {128, 255, 128, 0, 90, 255};
  uint8_t bgr[9] = {};
  talcore::ConvertYuyvToBgr24(bgr, 3, 1, source.data());
  EXPECT_EQ(bgr[6], 90);
  EXPECT_EQ(bgr[7], 90);
  EXPECT_EQ(bgr[8], 90);
}

TEST(PixelConvert, EmptySizesWriteNothing) {
  const std::vector<uint8_t> source(64, 77);
  for (auto convert : {talcore::ConvertYuyvToBgr24, talcore::ConvertYuyvToRgb565,
                       talcore::ConvertYuyvToGray8, talcore::ConvertYuyvToBgrx32}) {
    for (auto [width, rows] : {std::pair{0, 4}, {8, 0}, {-2, 4}, {8, -1}}) {
      std::vector<uint8_t> out(64, 0xEE);
      convert(out.data(), width, rows, source.data());
      EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << width << " x " << rows;
    }
  }
}

}  // namespace
